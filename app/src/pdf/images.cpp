/*
 * Recognises a picture by its first bytes and reads its size and orientation or decodes it to
 * 8-bit RGB or RGBA. The two entry points, read_image_info and decode_image, choose the format the
 * same way and pass the bytes to that format's info or decode function, each a thin layer over its
 * library. Decoded rows stay as the file stores them: the caller takes the orientation from the
 * info, turns the pixels with apply_orientation, and can then drop alpha with flatten_onto_white.
 * Failures come back as text meant for display, and library handles are released by small owning
 * types.
 */
#include "pdf/images.h"

#include <gif_lib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <tiffio.h>
#include <turbojpeg.h>
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace norvane {

namespace {

using Bytes = std::span<const std::uint8_t>;

const char* const kNotAPicture = "This isn’t a picture that can be read.";

// These readers check no bounds: the caller must know that 2 or 4 bytes are there. The 32-bit ones
// widen each byte first, as a top byte of 0x80 or more shifted as int would reach the sign bit.
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

// The product is taken in 64 bits: 70000 × 70000 is 4.9 billion and would wrap in 32. An empty
// picture is refused too, and too_large_text gives it its own message.
bool too_large(std::uint64_t w, std::uint64_t h) { return w == 0 || h == 0 || w * h > kMaxImagePixels; }

std::string too_large_text(std::uint64_t w, std::uint64_t h) {
  if (w == 0 || h == 0) return "The picture has no pixels.";
  return fmt::format("The picture is too large ({} × {} pixels).", w, h);
}

// --- Orientation found in the files' metadata ---------------------------------

std::optional<int> jpeg_orientation(Bytes b) {
  // Starts after the two-byte start marker and walks the segments until Exif data, the image data
  // or anything malformed; running out of segments means no orientation.
  std::size_t pos = 2;
  while (pos + 4 <= b.size()) {
    if (b[pos] != 0xFF) break;
    const std::uint8_t marker = b[pos + 1];
    // A marker may be preceded by extra 0xFF fill bytes, so step one byte and look again.
    if (marker == 0xFF) {
      ++pos;
      continue;
    }
    // These markers stand alone, with no length field after them.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      pos += 2;
      continue;
    }
    if (marker == 0xDA || marker == 0xD9) break;
    // The length counts its own two bytes but not the marker. Below 2 the walk would misread the
    // next segment, and past the end the reads below would leave the buffer.
    const std::size_t len = be16(&b[pos + 2]);
    if (len < 2 || pos + 2 + len > b.size()) break;
    if (marker == 0xE1 && len >= 8 && std::memcmp(&b[pos + 4], "Exif\0\0", 6) == 0) {
      // The data starts after marker (2), length (2) and "Exif\0\0" (6), so at pos + 10; of the
      // segment's len bytes, 8 are used up by then.
      return exif_orientation(b.subspan(pos + 10, len - 8));
    }
    pos += 2 + len;
  }
  return std::nullopt;
}

std::optional<int> png_orientation(Bytes b) {
  // Chunks follow the 8-byte signature: length, type, data, checksum. A 13-byte header chunk at 8
  // puts the next one at 8 + 12 + 13 = 33.
  std::size_t pos = 8;
  while (pos + 8 <= b.size()) {
    const std::size_t len = be32(&b[pos]);
    // Compared by subtraction, which can't wrap because the loop has shown that pos + 8 fits.
    if (len > b.size() - pos - 8) break;
    if (std::memcmp(&b[pos + 4], "eXIf", 4) == 0) return exif_orientation(b.subspan(pos + 8, len));
    if (std::memcmp(&b[pos + 4], "IEND", 4) == 0) break;
    pos += 12 + len;
  }
  return std::nullopt;
}

std::optional<int> webp_orientation(Bytes b) {
  // Chunks start after "RIFF", the size and "WEBP", 12 bytes in all.
  std::size_t pos = 12;
  while (pos + 8 <= b.size()) {
    const std::size_t len = le32(&b[pos + 4]);
    if (len > b.size() - pos - 8) break;
    if (std::memcmp(&b[pos], "EXIF", 4) == 0) {
      Bytes exif = b.subspan(pos + 8, len);
      // Some files put the JPEG-style "Exif\0\0" prefix before the data; exif_orientation expects
      // the byte order mark first, so it is cut off.
      if (exif.size() >= 6 && std::memcmp(exif.data(), "Exif\0\0", 6) == 0) exif = exif.subspan(6);
      return exif_orientation(exif);
    }
    // Chunks are padded to an even length that the size field leaves out: 5 bytes of data take 8 +
    // 5 + 1 = 14.
    pos += 8 + len + (len & 1);
  }
  return std::nullopt;
}

// --- JPEG ------------------------------------------------------------------------

struct TjHandle {
  // Creation can fail and leave null, so users test h before the first call, and tj_error accepts
  // a null handle.
  tjhandle h = tjInitDecompress();
  ~TjHandle() {
    if (h) tjDestroy(h);
  }
};

std::string tj_error(tjhandle h) {
  const char* text = h ? tjGetErrorStr2(h) : nullptr;
  return text && *text ? fmt::format("The JPEG picture can’t be read ({}).", text)
                       : std::string("The JPEG picture can’t be read.");
}

// Reads only the header, no pixels. The length is checked because TurboJPEG takes an unsigned
// long, which has 32 bits on Windows.
Expected<ImageInfo> jpeg_info(Bytes b) {
  TjHandle tj;
  int w = 0, h = 0, sub = 0, cs = 0;
  if (!tj.h || b.size() > std::numeric_limits<unsigned long>::max() ||
      tjDecompressHeader3(tj.h, b.data(), static_cast<unsigned long>(b.size()), &w, &h, &sub, &cs) != 0) {
    return unexpected(tj_error(tj.h));
  }
  return ImageInfo{ImageFormat::Jpeg, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                   jpeg_orientation(b)};
}

Expected<RgbImage> jpeg_decode(Bytes b) {
  TjHandle tj;
  int w = 0, h = 0, sub = 0, cs = 0;
  if (!tj.h || tjDecompressHeader3(tj.h, b.data(), static_cast<unsigned long>(b.size()), &w, &h, &sub, &cs) != 0) {
    return unexpected(tj_error(tj.h));
  }
  if (too_large(w, h)) return unexpected(too_large_text(w, h));
  RgbImage out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3, {}};
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  // TurboJPEG can't turn four-component files into RGB, so they are decoded as CMYK into a buffer
  // of their own and mixed by hand.
  if (cs == TJCS_CMYK || cs == TJCS_YCCK) {
    // Four-component files are written inverted by the programs that make them, so
    // each colour is the stored value darkened by the stored K.
    std::vector<std::uint8_t> cmyk(count * 4);
    if (tjDecompress2(tj.h, b.data(), static_cast<unsigned long>(b.size()), cmyk.data(), w, 0, h, TJPF_CMYK, 0) != 0) {
      return unexpected(tj_error(tj.h));
    }
    out.pixels.resize(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned k = cmyk[i * 4 + 3];
      // A stored colour of 200 with a stored K of 128 gives 25600 / 255 = 100. The largest case,
      // 255 × 255 / 255, still fits a byte.
      for (int c = 0; c < 3; ++c) out.pixels[i * 3 + c] = static_cast<std::uint8_t>(cmyk[i * 4 + c] * k / 255);
    }
    return out;
  }
  out.pixels.resize(count * 3);
  if (tjDecompress2(tj.h, b.data(), static_cast<unsigned long>(b.size()), out.pixels.data(), w, 0, h, TJPF_RGB, 0) !=
      0) {
    return unexpected(tj_error(tj.h));
  }
  return out;
}

// --- PNG -------------------------------------------------------------------------

struct PngImage {
  png_image img{};
  // libpng's simplified API refuses an image whose version isn't set, so this comes before any
  // read. Freeing is valid after a failed or a finished read as well.
  PngImage() { img.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&img); }
};

std::string png_error(const png_image& img) {
  return img.message[0] ? fmt::format("The PNG picture can’t be read ({}).", img.message)
                        : std::string("The PNG picture can’t be read.");
}

Expected<ImageInfo> png_info(Bytes b) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.img, b.data(), b.size())) return unexpected(png_error(png.img));
  return ImageInfo{ImageFormat::Png, png.img.width, png.img.height, png_orientation(b)};
}

Expected<RgbImage> png_decode(Bytes b) {
  PngImage png;
  if (!png_image_begin_read_from_memory(&png.img, b.data(), b.size())) return unexpected(png_error(png.img));
  if (too_large(png.img.width, png.img.height)) return unexpected(too_large_text(png.img.width, png.img.height));
  // The format holds the file's own layout until it is overwritten. Setting it makes libpng
  // convert greyscale, palette and 16-bit files to 8-bit RGB or RGBA, and it has to be set before
  // PNG_IMAGE_SIZE, which computes from it.
  const bool alpha = (png.img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.img.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  RgbImage out{png.img.width, png.img.height, alpha ? 4 : 3, {}};
  out.pixels.resize(PNG_IMAGE_SIZE(png.img));
  // Row stride 0 means rows without padding, top row first. No background is needed since alpha,
  // where there is any, is kept.
  if (!png_image_finish_read(&png.img, nullptr, out.pixels.data(), 0, nullptr)) return unexpected(png_error(png.img));
  return out;
}

// --- GIF (the first frame) ---------------------------------------------------------

struct GifReader {
  // giflib keeps a pointer to this reader as its user data, so the reader must outlive the open
  // file. Both users declare it first, which destroys it last.
  Bytes bytes;
  std::size_t pos = 0;
};

int gif_read(GifFileType* gif, GifByteType* buf, int len) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  // At the end of the bytes a short count, down to 0, is returned, and giflib reports that as a
  // read error. pos never passes the size, so the subtraction can't wrap.
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), r->bytes.size() - r->pos);
  std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<int>(n);
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int err = 0;
    DGifCloseFile(gif, &err);
  }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

std::string gif_error(int code) {
  const char* text = GifErrorString(code);
  return text ? fmt::format("The GIF picture can’t be read ({}).", text)
              : std::string("The GIF picture can’t be read.");
}

// Opening reads the header and the screen descriptor, so the canvas size is known when this
// returns. On failure the code comes through err, as there is no file to ask.
Expected<GifFile> gif_open(GifReader& reader) {
  int err = 0;
  GifFile f(DGifOpen(&reader, gif_read, &err));
  if (!f) return unexpected(gif_error(err));
  return f;
}

Expected<ImageInfo> gif_info(Bytes b) {
  GifReader reader{b};
  auto f = gif_open(reader);
  if (!f) return unexpected(f.error());
  // The size is that of the canvas, not of the first frame; gif_decode returns a picture of the
  // same size. GIF stores no orientation.
  return ImageInfo{ImageFormat::Gif, static_cast<std::uint32_t>((*f)->SWidth),
                   static_cast<std::uint32_t>((*f)->SHeight), std::nullopt};
}

Expected<RgbImage> gif_decode(Bytes b) {
  GifReader reader{b};
  auto opened = gif_open(reader);
  if (!opened) return unexpected(opened.error());
  GifFileType* gif = opened->get();
  if (too_large(gif->SWidth, gif->SHeight)) return unexpected(too_large_text(gif->SWidth, gif->SHeight));
  const std::uint32_t cw = static_cast<std::uint32_t>(gif->SWidth), ch = static_cast<std::uint32_t>(gif->SHeight);
  // The transparent colour index of the latest graphics control block, or -1, which no pixel index
  // equals.
  int transparent = -1;
  // Walks the records up to the first image, which is decoded and returned from inside the loop.
  // Later frames are never read, and a file that ends before any image falls out to the error at
  // the bottom.
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return unexpected(gif_error(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return unexpected(gif_error(gif->Error));
      // ext[0] is the block's length, ext[1] its flags with bit 0 for transparency, and ext[4] the
      // colour index. The length test keeps the reads inside the block.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) transparent = (ext[1] & 1) ? ext[4] : -1;
      // The remaining data blocks have to be read through, or the next record type would be taken
      // from the middle of the extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return unexpected(gif_error(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return unexpected(gif_error(gif->Error));
    const GifImageDesc& d = gif->Image;
    // The frame has its own size, apart from the canvas already checked, so it needs the cap
    // before its index buffer is allocated.
    if (too_large(d.Width, d.Height)) return unexpected(too_large_text(d.Width, d.Height));
    // A frame's own colour table goes before the shared one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return unexpected(std::string("The GIF picture has no colours."));
    const std::uint32_t fw = static_cast<std::uint32_t>(d.Width), fh = static_cast<std::uint32_t>(d.Height);
    std::vector<GifPixelType> index(static_cast<std::size_t>(fw) * fh);
    if (d.Interlace) {
      // Interlaced rows arrive in four passes and are put straight into place. With 10 rows: 0 and
      // 8, then 4, then 2 and 6, then 1, 3, 5, 7 and 9.
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (std::uint32_t y = kStart[pass]; y < fh; y += kStep[pass]) {
          if (DGifGetLine(gif, &index[y * fw], static_cast<int>(fw)) == GIF_ERROR)
            return unexpected(gif_error(gif->Error));
        }
      }
    } else {
      for (std::uint32_t y = 0; y < fh; ++y) {
        if (DGifGetLine(gif, &index[y * fw], static_cast<int>(fw)) == GIF_ERROR)
          return unexpected(gif_error(gif->Error));
      }
    }
    // The frame on a transparent canvas of the picture's size.
    RgbImage out{cw, ch, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(cw) * ch * 4, 0)};
    bool any_clear = false;
    for (std::uint32_t y = 0; y < ch; ++y) {
      for (std::uint32_t x = 0; x < cw; ++x) {
        std::uint8_t* px = &out.pixels[(static_cast<std::size_t>(y) * cw + x) * 4];
        // Signed, because the frame may start right of or below this pixel: x = 3 with Left = 10
        // gives -7, outside the frame.
        const std::int64_t fx = static_cast<std::int64_t>(x) - d.Left, fy = static_cast<std::int64_t>(y) - d.Top;
        if (fx < 0 || fy < 0 || fx >= fw || fy >= fh) {
          any_clear = true;
          continue;
        }
        const int i = index[static_cast<std::size_t>(fy) * fw + static_cast<std::size_t>(fx)];
        // An index past the end of the colour table is left clear too, which keeps the lookup
        // below inside the table.
        if (i == transparent || i >= map->ColorCount) {
          any_clear = true;
          continue;
        }
        px[0] = map->Colors[i].Red;
        px[1] = map->Colors[i].Green;
        px[2] = map->Colors[i].Blue;
        px[3] = 255;
      }
    }
    // Alpha is kept only if some pixel stayed clear; a fully covered canvas is copied to three
    // channels.
    if (any_clear) return out;
    RgbImage rgb{cw, ch, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(cw) * ch * 3)};
    for (std::size_t i = 0, n = static_cast<std::size_t>(cw) * ch; i < n; ++i) {
      std::memcpy(&rgb.pixels[i * 3], &out.pixels[i * 4], 3);
    }
    return rgb;
  }
  return unexpected(std::string("The GIF picture has no image."));
}

// --- BMP ---------------------------------------------------------------------------

Expected<ImageInfo> bmp_info(Bytes b) {
  int w = 0, h = 0, comp = 0;
  // stb takes the length as int, so larger input is refused before the cast.
  if (b.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !stbi_info_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &comp)) {
    return unexpected(std::string("The BMP picture can’t be read."));
  }
  return ImageInfo{ImageFormat::Bmp, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), std::nullopt};
}

Expected<RgbImage> bmp_decode(Bytes b) {
  int w = 0, h = 0, comp = 0;
  if (b.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
      !stbi_info_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &comp)) {
    return unexpected(std::string("The BMP picture can’t be read."));
  }
  if (too_large(w, h)) return unexpected(too_large_text(w, h));
  // stb counts 2 for grey with alpha and 4 for colour with alpha. Grey without alpha is widened to
  // RGB.
  const int want = (comp == 2 || comp == 4) ? 4 : 3;
  // The load writes the file's own channel count back into comp, so everything after it goes by
  // want, the count the data really has.
  stbi_uc* data = stbi_load_from_memory(b.data(), static_cast<int>(b.size()), &w, &h, &comp, want);
  if (!data) {
    const char* why = stbi_failure_reason();
    return unexpected(why ? fmt::format("The BMP picture can’t be read ({}).", why)
                          : std::string("The BMP picture can’t be read."));
  }
  RgbImage out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), want, {}};
  // stb owns the returned block, so the pixels are copied out before it is freed.
  out.pixels.assign(data, data + static_cast<std::size_t>(w) * h * want);
  stbi_image_free(data);
  return out;
}

// --- TIFF (the first directory) -----------------------------------------------------

struct TiffReader {
  // The client data behind the callbacks below. It must outlive the TIFF handle, so it is declared
  // before TiffFile wherever both are used.
  Bytes bytes;
  toff_t pos = 0;
};

tmsize_t tiff_read(thandle_t h, void* buf, tmsize_t size) {
  auto* r = static_cast<TiffReader*>(h);
  // A seek may leave pos past the end, so that is tested before the subtraction.
  if (size <= 0 || r->pos >= r->bytes.size()) return 0;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), r->bytes.size() - r->pos);
  std::memcpy(buf, r->bytes.data() + r->pos, n);
  r->pos += n;
  return static_cast<tmsize_t>(n);
}
// The file is read only, so a write reports failure.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return -1; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* r = static_cast<TiffReader*>(h);
  // toff_t is unsigned, but a negative offset still works through wraparound: with 100 bytes,
  // SEEK_END and -8 give 92. Any other whence counts from the start.
  toff_t base = whence == SEEK_CUR ? r->pos : whence == SEEK_END ? r->bytes.size() : 0;
  r->pos = base + off;
  return r->pos;
}
// Nothing to release: the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffReader*>(h)->bytes.size(); }
// Answers that mapping isn't available; together with the "m" in the open mode this keeps libtiff
// on the read and seek callbacks.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

struct TiffFile {
  TIFF* tif = nullptr;
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
};

TIFF* tiff_open(TiffReader& reader) {
  // libtiff's messages would go to standard error; its failures are reported here.
  static std::once_flag quiet;
  // The handlers hold for the whole process, so one call is enough, and other uses of libtiff in
  // it go quiet as well.
  std::call_once(quiet, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  return TIFFClientOpen("picture", "rm", &reader, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                        tiff_unmap);
}

Expected<ImageInfo> tiff_info(Bytes b) {
  TiffReader reader{b};
  TiffFile f{tiff_open(reader)};
  std::uint32_t w = 0, h = 0;
  std::uint16_t orientation = 0;
  if (!f.tif || !TIFFGetField(f.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(f.tif, TIFFTAG_IMAGELENGTH, &h)) {
    return unexpected(std::string("The TIFF picture can’t be read."));
  }
  std::optional<int> o;
  // An orientation outside 1 to 8 is dropped, not reported as an error; the picture is then
  // treated as having none.
  if (TIFFGetField(f.tif, TIFFTAG_ORIENTATION, &orientation) && orientation >= 1 && orientation <= 8) o = orientation;
  return ImageInfo{ImageFormat::Tiff, w, h, o};
}

Expected<RgbImage> tiff_decode(Bytes b) {
  TiffReader reader{b};
  TiffFile f{tiff_open(reader)};
  std::uint32_t w = 0, h = 0;
  if (!f.tif || !TIFFGetField(f.tif, TIFFTAG_IMAGEWIDTH, &w) || !TIFFGetField(f.tif, TIFFTAG_IMAGELENGTH, &h)) {
    return unexpected(std::string("The TIFF picture can’t be read."));
  }
  if (too_large(w, h)) return unexpected(too_large_text(w, h));
  char emsg[1024] = "";
  TIFFRGBAImage img{};
  // The 0 tells libtiff not to stop at data it can't decode, so a partly damaged picture can still
  // come out. Both calls write their reason into emsg.
  if (!TIFFRGBAImageOK(f.tif, emsg) || !TIFFRGBAImageBegin(&img, f.tif, 0, emsg)) {
    return unexpected(fmt::format("The TIFF picture can’t be read ({}).", emsg));
  }
  // Rows as stored: the orientation is applied by the caller, like every format's.
  img.req_orientation = img.orientation;
  // The requested orientation is set between Begin, which fills img, and Get, which uses it to
  // order the rows. Left alone, libtiff would deliver the bottom row first.
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
  const int ok = TIFFRGBAImageGet(&img, raster.data(), w, h);
  // Taken before End gives up what img holds; ok is tested only after End, so a failure doesn't
  // leak.
  const bool alpha = img.alpha != 0;
  TIFFRGBAImageEnd(&img);
  if (!ok) return unexpected(std::string("The TIFF picture can’t be read."));
  RgbImage out{w, h, alpha ? 4 : 3, {}};
  out.pixels.resize(raster.size() * static_cast<std::size_t>(out.channels));
  // Each raster element packs four channels into one 32-bit value. The TIFFGet macros pick them by
  // shifting, so the result doesn't depend on the machine's byte order.
  for (std::size_t i = 0; i < raster.size(); ++i) {
    std::uint8_t* px = &out.pixels[i * static_cast<std::size_t>(out.channels)];
    px[0] = static_cast<std::uint8_t>(TIFFGetR(raster[i]));
    px[1] = static_cast<std::uint8_t>(TIFFGetG(raster[i]));
    px[2] = static_cast<std::uint8_t>(TIFFGetB(raster[i]));
    if (alpha) px[3] = static_cast<std::uint8_t>(TIFFGetA(raster[i]));
  }
  return out;
}

// --- WebP ----------------------------------------------------------------------------

Expected<ImageInfo> webp_info(Bytes b) {
  int w = 0, h = 0;
  if (!WebPGetInfo(b.data(), b.size(), &w, &h)) return unexpected(std::string("The WebP picture can’t be read."));
  return ImageInfo{ImageFormat::Webp, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                   webp_orientation(b)};
}

Expected<RgbImage> webp_decode(Bytes b) {
  WebPBitstreamFeatures features{};
  // The features give the size and whether there is alpha without decoding, so the cap applies
  // before libwebp allocates the picture.
  if (WebPGetFeatures(b.data(), b.size(), &features) != VP8_STATUS_OK) {
    return unexpected(std::string("The WebP picture can’t be read."));
  }
  if (too_large(features.width, features.height)) return unexpected(too_large_text(features.width, features.height));
  int w = 0, h = 0;
  const bool alpha = features.has_alpha != 0;
  std::uint8_t* data = alpha ? WebPDecodeRGBA(b.data(), b.size(), &w, &h) : WebPDecodeRGB(b.data(), b.size(), &w, &h);
  if (!data) return unexpected(std::string("The WebP picture can’t be read."));
  RgbImage out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), alpha ? 4 : 3, {}};
  // The block belongs to libwebp and goes back through WebPFree after the copy.
  out.pixels.assign(data, data + static_cast<std::size_t>(w) * h * out.channels);
  WebPFree(data);
  return out;
}

}  // namespace

std::optional<ImageFormat> detect_image_format(std::span<const std::uint8_t> b) {
  // The length is passed along because some signatures contain zero bytes, where a C string would
  // end. Input that is too short simply doesn't match.
  auto starts = [&](const char* sig, std::size_t n, std::size_t at = 0) {
    return b.size() >= at + n && std::memcmp(b.data() + at, sig, n) == 0;
  };
  if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::Jpeg;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::Png;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::Gif;
  if (starts("BM", 2)) return ImageFormat::Bmp;
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return ImageFormat::Tiff;
  // RIFF is a container for other kinds of file too, so the type at byte 8, after the 4-byte size,
  // has to match as well.
  if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return ImageFormat::Webp;
  return std::nullopt;
}

Expected<ImageInfo> read_image_info(std::span<const std::uint8_t> bytes) {
  const auto format = detect_image_format(bytes);
  if (!format) return unexpected(std::string(kNotAPicture));
  Expected<ImageInfo> info = unexpected(std::string(kNotAPicture));
  switch (*format) {
    case ImageFormat::Jpeg: info = jpeg_info(bytes); break;
    case ImageFormat::Png: info = png_info(bytes); break;
    case ImageFormat::Gif: info = gif_info(bytes); break;
    case ImageFormat::Bmp: info = bmp_info(bytes); break;
    case ImageFormat::Tiff: info = tiff_info(bytes); break;
    case ImageFormat::Webp: info = webp_info(bytes); break;
  }
  // The info functions return whatever size the file declares; the cap is applied here for all of
  // them, so a picture decode_image would refuse for its size is refused here too.
  if (info && too_large(info->width, info->height)) return unexpected(too_large_text(info->width, info->height));
  return info;
}

Expected<RgbImage> decode_image(std::span<const std::uint8_t> bytes) {
  // Every decoder reads the header and checks the declared size against the cap
  // before it takes memory for the pixels.
  const auto format = detect_image_format(bytes);
  if (!format) return unexpected(std::string(kNotAPicture));
  switch (*format) {
    case ImageFormat::Jpeg: return jpeg_decode(bytes);
    case ImageFormat::Png: return png_decode(bytes);
    case ImageFormat::Gif: return gif_decode(bytes);
    case ImageFormat::Bmp: return bmp_decode(bytes);
    case ImageFormat::Tiff: return tiff_decode(bytes);
    case ImageFormat::Webp: return webp_decode(bytes);
  }
  return unexpected(std::string(kNotAPicture));
}

RgbImage apply_orientation(RgbImage in, int orientation) {
  // 1 means upright, and values outside 1 to 8 are treated the same.
  if (orientation < 2 || orientation > 8) return in;
  const std::uint32_t w = in.width, h = in.height;
  // Orientations 5 to 8 exchange width and height.
  const bool swap = orientation >= 5;
  RgbImage out{swap ? h : w, swap ? w : h, in.channels, {}};
  const std::size_t c = static_cast<std::size_t>(in.channels);
  out.pixels.resize(in.pixels.size());
  for (std::uint32_t y = 0; y < out.height; ++y) {
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // Works backwards: for each output pixel it finds the source pixel, so every output pixel is
      // written exactly once. With orientation 6, a picture 3 wide and 2 high becomes 2 wide and 3
      // high; output (0, 0) takes source (0, 1), the bottom left, and output (1, 0) takes source
      // (0, 0).
      std::uint32_t sx = x, sy = y;
      switch (orientation) {
        case 2: sx = w - 1 - x; break;  // mirrored left to right
        case 3:
          sx = w - 1 - x;
          sy = h - 1 - y;
          break;                        // half turn
        case 4: sy = h - 1 - y; break;  // mirrored top to bottom
        case 5:
          sx = y;
          sy = x;
          break;  // mirrored along the main diagonal
        case 6:
          sx = y;
          sy = h - 1 - x;
          break;  // a quarter turn clockwise
        case 7:
          sx = w - 1 - y;
          sy = h - 1 - x;
          break;  // mirrored along the other diagonal
        case 8:
          sx = w - 1 - y;
          sy = x;
          break;  // a quarter turn anticlockwise
      }
      std::memcpy(&out.pixels[(static_cast<std::size_t>(y) * out.width + x) * c],
                  &in.pixels[(static_cast<std::size_t>(sy) * w + sx) * c], c);
    }
  }
  return out;
}

RgbImage flatten_onto_white(RgbImage in) {
  if (in.channels != 4) return in;
  RgbImage out{in.width, in.height, 3, {}};
  const std::size_t n = static_cast<std::size_t>(in.width) * in.height;
  out.pixels.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = in.pixels[i * 4 + 3];
    for (int k = 0; k < 3; ++k) {
      // Weighs the colour by alpha and white by the rest. A value of 100 with alpha 51 gives (204
      // × 255 + 100 × 51) / 255 = 224; alpha 0 gives 255 and alpha 255 the value itself.
      out.pixels[i * 3 + k] = static_cast<std::uint8_t>(((255 - a) * 255 + in.pixels[i * 4 + k] * a) / 255);
    }
  }
  return out;
}

double jfif_dpi(std::span<const std::uint8_t> b) {
  // Looks only at the fixed place of a JFIF header directly after the start marker: the name at 6,
  // the units at 13, the horizontal density at 14. Anything else gets 72.
  if (b.size() < 20 || b[0] != 0xFF || b[1] != 0xD8 || std::memcmp(&b[6], "JFIF\0", 5) != 0) return 72.0;
  const unsigned units = b[13];
  const unsigned density = be16(&b[14]);
  if (units == 1 && density > 49) return density;
  // Units of 2 mean dots per centimetre: 118 becomes 299.72. Both limits accept roughly 50 dpi and
  // up, as 20 per centimetre is 50.8; lower densities fall back to 72.
  if (units == 2 && density >= 20) return density * 2.54;
  return 72.0;
}

std::optional<int> exif_orientation(std::span<const std::uint8_t> t) {
  // Exif data is a small TIFF file: byte order mark, the number 42, then the offset of the first
  // directory. Those 8 bytes must be there before any read.
  if (t.size() < 8) return std::nullopt;
  const bool little = t[0] == 'I' && t[1] == 'I';
  if (!little && !(t[0] == 'M' && t[1] == 'M')) return std::nullopt;
  auto u16 = [&](std::size_t at) -> std::uint16_t {
    return little ? static_cast<std::uint16_t>(t[at] | (t[at + 1] << 8)) : be16(&t[at]);
  };
  auto u32 = [&](std::size_t at) -> std::uint32_t { return little ? le32(&t[at]) : be32(&t[at]); };
  if (u16(2) != 42) return std::nullopt;
  const std::size_t ifd = u32(4);
  // The directory offset comes from the file, so room for the two-byte entry count is checked
  // first. The subtraction can't wrap with at least 8 bytes.
  if (ifd > t.size() - 2) return std::nullopt;
  const std::size_t count = u16(ifd);
  for (std::size_t i = 0; i < count; ++i) {
    // Entries of 12 bytes follow the count. With the directory at 8 the first is at 10 and the
    // second at 22; a count larger than the data ends the loop at the first entry that doesn't
    // fit.
    const std::size_t e = ifd + 2 + i * 12;
    if (e + 12 > t.size()) break;
    // Tag 0x0112 is the orientation and type 3 a 16-bit number, which sits in the first two bytes
    // of the value field at e + 8 in either byte order.
    if (u16(e) == 0x0112 && u16(e + 2) == 3) {
      const int value = u16(e + 8);
      if (value >= 1 && value <= 8) return value;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace norvane
