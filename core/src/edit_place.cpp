#include "edit_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <variant>

#include "content.h"
#include "edit_numbers.h"
#include "edits.h"
#include "images_xobjects.h"
#include "ops_document.h"

namespace norvane::core {

namespace {

OpError unreadable_image() { return core_error("image", "The image couldn’t be read."); }

OpError too_large() { return core_error("image", "The image couldn’t be read: it is larger than 1 GiB."); }

OpError read_error(int error) {
  return core_error("image", std::string("The image couldn’t be read: ") + std::strerror(error) + ".");
}

struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd& operator=(Fd&&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the file for reading without waiting: a FIFO or a device opens at once
// (and is then refused as no regular file); an error number on failure.
std::variant<Fd, int> open_image_file(const std::string& path) {
  Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return errno;
  return file;
}

// Reads the regular file, at most `limit` bytes of it; an error number on failure.
std::variant<std::string, int> read_file(int fd, std::uint64_t limit) {
  std::string data;
  char buf[1 << 16];
  while (data.size() < limit) {
    const std::uint64_t want = std::min<std::uint64_t>(sizeof buf, limit - data.size());
    const ssize_t got = ::read(fd, buf, static_cast<std::size_t>(want));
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

    // A missing file is reported before a bad format; nothing is read before
    // the format, the kind of file and its size were checked.
    auto opened = open_image_file(image.path);
    if (const int* error = std::get_if<int>(&opened)) return read_error(*error);
    const Fd& file = std::get<Fd>(opened);
    if (image.format != "jpeg" && image.format != "rgba") {
      return core_error("image", "Unknown image format " + image.format + ".");
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) return read_error(errno);
    if (!S_ISREG(info.st_mode)) return core_error("image", "The image couldn’t be read: it isn’t a regular file.");
    // Raw pixels beyond width × height are never used, so no more is read; a
    // size above the cap reads nothing.
    std::uint64_t limit = kMaxImageFileBytes + 1;
    if (image.format == "rgba") {
      const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
      limit = pixels <= kMaxRgbaPixels ? pixels * 4 : 0;
    } else if (static_cast<std::uint64_t>(info.st_size) > kMaxImageFileBytes) {
      return too_large();
    }
    auto read = read_file(file.fd, limit);
    if (const int* error = std::get_if<int>(&read)) return read_error(*error);
    std::string& bytes = std::get<std::string>(read);
    // The file may have grown since it was measured.
    if (bytes.size() > kMaxImageFileBytes) return too_large();

    std::optional<QPDFObjGen> object;
    if (image.format == "jpeg") {
      object = jpeg_to_xobject(pdf, std::move(bytes));
    } else if (image.format == "rgba") {
      const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
      object = rgba_to_xobject(pdf, {data, bytes.size()}, image.width, image.height);
    }
    if (!object) return unreadable_image();
    return place_image_xobject(pdf, page.value(), *object, matrix);
  });
}

}  // namespace norvane::core
