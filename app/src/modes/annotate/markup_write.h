// Writing a markup into its annotation dictionary: the geometry, colour and style keys
// of its kind, the modification date and, when asked, a new normal appearance.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "modes/annotate/markup.h"

namespace norvane {

// Fills the dictionary from the markup; with_appearance adds a new appearance stream
// object and points AP's N at it. Keys the markup does not model stay as they were.
void write_markup_dict(QPDF& pdf, QPDFObjectHandle dict, const Markup& markup, bool with_appearance);

// An array of the numbers, each rounded to three decimals.
QPDFObjectHandle number_array(std::span<const float> numbers);

// "D:YYYYMMDDHHMMSSZ" in UTC for the time point (a time before 1970 gives 1970).
std::string pdf_date(std::chrono::system_clock::time_point when);
std::string pdf_date_now();

// A literal string of the bytes when every character is below U+0080, else FE FF and
// the text in UTF-16BE.
QPDFObjectHandle encode_pdf_text(std::string_view text);

}  // namespace norvane
