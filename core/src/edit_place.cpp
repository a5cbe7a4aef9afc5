#include "edit_place.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "content.h"
#include "edit_numbers.h"
#include "edits.h"
#include "images_xobjects.h"
#include "ops_document.h"

namespace norvane::core {

namespace {

OpError unreadable_image() { return core_error("image", "The image couldn’t be read."); }

OpError read_error(int error) {
  return core_error("image", std::string("The image couldn’t be read: ") + std::strerror(error) + ".");
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Reads the file, at most `limit` bytes of it; an error number on failure.
std::variant<std::string, int> read_file(const std::string& path, std::uint64_t limit) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) return errno;
  std::string data;
  char buf[1 << 16];
  while (data.size() < limit) {
    const std::uint64_t want = std::min<std::uint64_t>(sizeof buf, limit - data.size());
    const ssize_t got = ::read(file.fd, buf, static_cast<std::size_t>(want));
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) break;
    data.append(buf, static_cast<std::size_t>(got));
  }
  return data;
}

}  // namespace

std::string matrix_operator(const Matrix& m) {
  return format_number(m.a) + " " + format_number(m.b) + " " + format_number(m.c) + " " + format_number(m.d) + " " +
         format_number(m.e) + " " + format_number(m.f) + " cm";
}

Outcome<std::string> image_draw_operators(QPDF& pdf, QPDFObjGen page, QPDFObjGen image, const Matrix& matrix) {
  return guarded([&]() -> Outcome<std::string> {
    if (auto e = check_finite("matrix", {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f})) return *e;
    QPDFObjectHandle resources = page_resources(pdf, page);
    const std::string name = add_named_resource(pdf, resources, "XObject", "NorvaImage", image);
    if (auto r = set_page_resources(pdf, page, resources); !r) return r.error();
    return "q " + matrix_operator(matrix) + " /" + name + " Do Q\n";
  });
}

Status place_image_xobject(QPDF& pdf, QPDFObjGen page, QPDFObjGen image, const Matrix& matrix) {
  auto operators = image_draw_operators(pdf, page, image, matrix);
  if (!operators) return operators.error();
  return append_page_content(pdf, page, operators.value());
}

Status add_rects(QPDF& pdf, std::size_t page_index, const std::vector<EditRect>& rects, const Rgb& color) {
  return guarded([&]() -> Status {
    auto page = page_id_by_index(pdf, page_index);
    if (!page) return page.error();
    if (auto e = check_finite("color", {color[0], color[1], color[2]})) return *e;
    std::string buffer = "q " + rg_operator(color, 4) + "\n";
    for (const EditRect& r : rects) {
      const double width = r.right - r.left, height = r.top - r.bottom;
      // The size is checked too: two huge corners can be an infinite distance apart.
      if (auto e = check_finite("rects", {r.left, r.bottom, width, height})) return *e;
      buffer += format_number(r.left) + " " + format_number(r.bottom) + " " + format_number(width) + " " +
                format_number(height) + " re\n";
    }
    buffer += "f Q\n";
    return append_page_content(pdf, page.value(), buffer);
  });
}

Status add_image(QPDF& pdf, std::size_t page_index, const Matrix& matrix, const ImageSource& image) {
  return guarded([&]() -> Status {
    auto page = page_id_by_index(pdf, page_index);
    if (!page) return page.error();
    if (auto e = check_finite("matrix", {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f})) return *e;

    // Raw pixels beyond width × height are never used, so no more is read; a
    // size above the cap reads nothing past the opening of the file.
    std::uint64_t limit = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
    if (image.format == "rgba") limit = pixels <= kMaxRgbaPixels ? pixels * 4 : 0;
    auto read = read_file(image.path, limit);
    if (const int* error = std::get_if<int>(&read)) return read_error(*error);
    std::string& bytes = std::get<std::string>(read);

    std::optional<QPDFObjGen> object;
    if (image.format == "jpeg") {
      object = jpeg_to_xobject(pdf, std::move(bytes));
    } else if (image.format == "rgba") {
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      object = rgba_to_xobject(pdf, {data, bytes.size()}, image.width, image.height);
    } else {
      return core_error("image", "Unknown image format " + image.format + ".");
    }
    if (!object) return unreadable_image();
    return place_image_xobject(pdf, page.value(), *object, matrix);
  });
}

}  // namespace norvane::core
