/*
 * Finds a query in a page by folding both sides to the same plain characters and comparing code by
 * code. The query is trimmed and folded once into a needle, which can then be run over the codes
 * of many pages. Folding turns one code into exactly one code, so a position in the folded text is
 * also the position in the page's own character list. Any change to the folding has to keep that,
 * or the hits would point at the wrong characters.
 */
#include "pdf/text_match.h"

#include <algorithm>

#include "text_utf8.h"

namespace norvane {

namespace {

// Wider than the set search_fold_char turns into a plain space: an em space (U+2003) is trimmed
// from the ends of a query, but inside it matches only another em space.
bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The first character of the lower-case mapping of a character above U+00FF, for the
// scripts a document is likely to hold: Latin, Greek, Cyrillic, Armenian, fullwidth.
std::uint32_t lower_above_latin1(std::uint32_t c) {
  // For runs where capital and small letters alternate. Parity is counted from the start of the
  // run, so runs that begin on an odd code work too: 0x0139 becomes 0x013A, while 0x013A, at
  // distance 1, is left alone.
  auto even_up = [&](std::uint32_t from, std::uint32_t to) { return c >= from && c <= to && (c - from) % 2 == 0; };
  if (c == 0x0130) return 0x0069;
  if (c == 0x0178) return 0x00FF;
  // The runs are split where the parity flips: capitals are even up to 0x0136, odd from 0x0139,
  // even again from 0x014A and odd from 0x0179.
  if (even_up(0x0100, 0x012F) || even_up(0x0132, 0x0137) || even_up(0x0139, 0x0148) || even_up(0x014A, 0x0177) ||
      even_up(0x0179, 0x017E))
    return c + 1;
  // Latin Extended-B, the regular pairs.
  if (even_up(0x01CD, 0x01DC) || even_up(0x01DE, 0x01EF) || even_up(0x01F8, 0x021F) || even_up(0x0222, 0x0233) ||
      even_up(0x0246, 0x024F))
    return c + 1;
  // Capitals whose small letter follows no regular step, mixed with single pairs that lie outside
  // the runs above.
  switch (c) {
    case 0x0181: return 0x0253;
    case 0x0186: return 0x0254;
    case 0x0189: return 0x0256;
    case 0x018A: return 0x0257;
    case 0x018E: return 0x01DD;
    case 0x018F: return 0x0259;
    case 0x0190: return 0x025B;
    case 0x0193: return 0x0260;
    case 0x0194: return 0x0263;
    case 0x0196: return 0x0269;
    case 0x0197: return 0x0268;
    case 0x019C: return 0x026F;
    case 0x019D: return 0x0272;
    case 0x019F: return 0x0275;
    case 0x01A9: return 0x0283;
    case 0x01AE: return 0x0288;
    case 0x01B1: return 0x028A;
    case 0x01B2: return 0x028B;
    case 0x01B7: return 0x0292;
    case 0x0187:
    case 0x018B:
    case 0x0191:
    case 0x0198:
    case 0x01A0:
    case 0x01A2:
    case 0x01A4:
    case 0x01A7:
    case 0x01AC:
    case 0x01AF:
    case 0x01B3:
    case 0x01B5:
    case 0x01B8:
    case 0x01BC:
    case 0x01C5:
    case 0x01C8:
    case 0x01CB:
    case 0x01F2:
    case 0x01F4: return c + 1;
    // These digraphs come in threes, capital, title case and small, so the capital moves by 2 and
    // the title case form, listed above, by 1: 0x01C4 and 0x01C5 both become 0x01C6.
    case 0x01C4:
    case 0x01C7:
    case 0x01CA:
    case 0x01F1: return c + 2;
    case 0x01F6: return 0x0195;
    case 0x01F7: return 0x01BF;
    case 0x0220: return 0x019E;
    case 0x023A: return 0x2C65;
    case 0x023B: return 0x023C;
    case 0x023D: return 0x019A;
    case 0x023E: return 0x2C66;
    case 0x0241: return 0x0242;
    case 0x0243: return 0x0180;
    case 0x0244: return 0x0289;
    case 0x0245: return 0x028C;
    // Greek
    case 0x0386: return 0x03AC;
    case 0x0388:
    case 0x0389:
    case 0x038A: return c + 37;
    case 0x038C: return 0x03CC;
    case 0x038E:
    case 0x038F: return c + 63;
    case 0x03CF: return 0x03D7;
    case 0x03F4: return 0x03B8;
    case 0x03F7: return 0x03F8;
    case 0x03F9: return 0x03F2;
    case 0x03FA: return 0x03FB;
    case 0x037F: return 0x03F3;
    case 0x0370:
    case 0x0372:
    case 0x0376: return c + 1;
    case 0x1E9E: return 0x00DF;
    // The ohm, kelvin and ångström signs map to ordinary letters; the last becomes 0x00E5, which
    // search_fold_char then reduces to a.
    case 0x2126: return 0x03C9;
    case 0x212A: return 0x006B;
    case 0x212B: return 0x00E5;
    default: break;
  }
  // 0x03A2 is left out because no character is assigned there.
  if ((c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03AB)) return c + 32;
  if (even_up(0x03D8, 0x03EF)) return c + 1;
  if (c >= 0x03FD && c <= 0x03FF) return c - 130;
  // Cyrillic
  if (c >= 0x0400 && c <= 0x040F) return c + 80;
  if (c >= 0x0410 && c <= 0x042F) return c + 32;
  if (even_up(0x0460, 0x0481) || even_up(0x048A, 0x04BF) || even_up(0x04D0, 0x052F)) return c + 1;
  if (c == 0x04C0) return 0x04CF;
  // In this stretch the capitals are the odd codes, so 0x04C1 becomes 0x04C2.
  if (c >= 0x04C1 && c <= 0x04CE && c % 2 == 1) return c + 1;
  // Armenian, Georgian
  if (c >= 0x0531 && c <= 0x0556) return c + 48;
  if ((c >= 0x10A0 && c <= 0x10C5) || c == 0x10C7 || c == 0x10CD) return c + 7264;
  // Latin Extended Additional, Greek Extended (the plain pairs)
  if (even_up(0x1E00, 0x1E95) || even_up(0x1EA0, 0x1EFF)) return c + 1;
  // In Greek Extended the small letters come first, so the step goes down: 0x1F08 becomes 0x1F00.
  if ((c >= 0x1F08 && c <= 0x1F0F) || (c >= 0x1F18 && c <= 0x1F1D) || (c >= 0x1F28 && c <= 0x1F2F) ||
      (c >= 0x1F38 && c <= 0x1F3F) || (c >= 0x1F48 && c <= 0x1F4D) || (c >= 0x1F68 && c <= 0x1F6F))
    return c - 8;
  if (c == 0x1F59 || c == 0x1F5B || c == 0x1F5D || c == 0x1F5F) return c - 8;
  // Letterlike, enclosed, Glagolitic, Latin Extended-C, Cyrillic Extended-B, fullwidth
  if (c >= 0x2160 && c <= 0x216F) return c + 16;
  if (c >= 0x24B6 && c <= 0x24CF) return c + 26;
  if (c >= 0x2C00 && c <= 0x2C2F) return c + 48;
  if (even_up(0x2C80, 0x2CE3)) return c + 1;
  if (even_up(0xA640, 0xA66D) || even_up(0xA680, 0xA69B) || even_up(0xA722, 0xA72F) || even_up(0xA732, 0xA76F) ||
      even_up(0xA77E, 0xA787) || even_up(0xA790, 0xA793) || even_up(0xA796, 0xA7A9))
    return c + 1;
  // Goes to the fullwidth small letter, not to ASCII: a fullwidth A doesn't match a plain a.
  if (c >= 0xFF21 && c <= 0xFF3A) return c + 32;
  if (c >= 0x10400 && c <= 0x10427) return c + 40;
  return c;
}

}  // namespace

// Case is folded first, so the accent tables below need small letters only: É (0xC9) becomes 0xE9
// and then e.
std::uint32_t search_fold_char(std::uint32_t c) {
  if (c == 0x09 || c == 0x0A || c == 0x0D || c == 0xA0) return 0x20;
  if (c >= 'A' && c <= 'Z')
    c += 32;
  else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    c += 32;
  else if (c > 0xFF)
    c = lower_above_latin1(c);
  // The ranges stop short of æ (0xE6) and ÷ (0xF7), which stay as they are.
  if (c >= 0xE0 && c <= 0xE5) return 'a';
  if (c >= 0xE8 && c <= 0xEB) return 'e';
  if (c >= 0xEC && c <= 0xEF) return 'i';
  if (c >= 0xF2 && c <= 0xF6) return 'o';
  if (c >= 0xF9 && c <= 0xFC) return 'u';
  // An accented letter not listed still loses its case but keeps its accent: Ă and ă match each
  // other, not a.
  switch (c) {
    case 0x0101: return 'a';
    case 0xE7:
    case 0x0107:
    case 0x010D: return 'c';
    case 0x0113:
    case 0x0119:
    case 0x011B: return 'e';
    case 0x012B: return 'i';
    case 0xF1:
    case 0x0144:
    case 0x0148: return 'n';
    case 0xF8:
    case 0x014D: return 'o';
    case 0x016B:
    case 0x016F: return 'u';
    case 0xFD:
    case 0xFF: return 'y';
    case 0x015B:
    case 0x0161: return 's';
    case 0x017A:
    case 0x017C:
    case 0x017E: return 'z';
    case 0x2013:
    case 0x2014: return '-';
    case 0x2018:
    case 0x2019: return '\'';
    case 0x201C:
    case 0x201D: return '"';
    default: return c;
  }
}

std::string search_trim(std::string_view query) {
  std::vector<char32_t> cps = core::decode_utf8_lossy(query);
  std::size_t b = 0, e = cps.size();
  while (b < e && unicode_space(cps[b])) ++b;
  while (e > b && unicode_space(cps[e - 1])) --e;
  // With nothing to trim the query's own bytes go back, without being encoded anew.
  if (b == 0 && e == cps.size()) return std::string(query);
  std::string out;
  for (std::size_t i = b; i < e; ++i) out += core::encode_utf8(cps[i]);
  return out;
}

std::vector<std::uint32_t> search_needle(std::string_view query) {
  std::vector<std::uint32_t> out;
  for (char32_t c : core::decode_utf8_lossy(search_trim(query)))
    out.push_back(search_fold_char(static_cast<std::uint32_t>(c)));
  return out;
}

void search_find_in_codes(std::span<const std::uint32_t> codes, std::uint64_t page,
                          std::span<const std::uint32_t> needle, std::vector<SearchHit>& hits) {
  const std::size_t n = needle.size();
  const std::size_t m = codes.size();
  // An empty needle must leave here: it would match everywhere and move `p` by 0, so the loop
  // below would never end.
  if (n == 0 || n > m) return;
  std::vector<std::uint32_t> hay(m);
  // Only the page is folded here; the needle must come in folded already, as search_needle makes
  // it.
  for (std::size_t i = 0; i < m; ++i) hay[i] = search_fold_char(codes[i]);
  std::size_t p = 0;
  while (p + n <= m) {
    if (std::equal(needle.begin(), needle.end(), hay.begin() + static_cast<std::ptrdiff_t>(p))) {
      hits.push_back({page, p, p + n});
      // Going on after the match keeps hits from overlapping: "aa" in "aaaaa" gives [0, 2) and [2,
      // 4), and the last a is left over.
      p += n;
    } else {
      ++p;
    }
  }
}

// Takes the same needle and matcher as a search by codes, so both give the same hits for a page.
std::vector<SearchHit> search_find_in_page(std::span<const PageChar> chars, std::uint64_t page,
                                           std::string_view query) {
  std::vector<SearchHit> hits;
  std::vector<std::uint32_t> codes(chars.size());
  for (std::size_t i = 0; i < chars.size(); ++i) codes[i] = chars[i].ch;
  search_find_in_codes(codes, page, search_needle(query), hits);
  return hits;
}

}  // namespace norvane
