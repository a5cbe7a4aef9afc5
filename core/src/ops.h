// The edit-operation core: requests, batches and replies. (Being built.)
#pragma once
