/*
 * Passes whenever ops.h compiles in a test; it calls nothing.
 */
#include <gtest/gtest.h>
#include "ops.h"
TEST(Ops, Builds) { SUCCEED(); }
