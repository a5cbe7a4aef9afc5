// The PDFium functions and structures Norvane calls, declared here from the library's
// documented C interface, and the table that holds their addresses once the library
// is loaded. Every call goes through `Pdfium`, which holds the process-wide PDFium
// lock for the duration of that one call.
#pragma once

#include <cstddef>
#include <mutex>
#include <utility>

extern "C" {

// Gives the program a typed, serialised way into a PDFium library that is opened at run time
// instead of linked. One macro list of functions drives everything: it is expanded here into a
// table of pointers and a set of locked wrapper methods, and in the set-up code into the symbol
// lookups that fill the table. The set-up builds the table, hands it to the access object and
// calls the library's initialiser through it before giving the object to callers. The types,
// structures and constants must match the library's binary interface exactly, because a lookup by
// name checks no signatures.
typedef struct fpdf_action_t__* FPDF_ACTION;
typedef struct fpdf_annotation_t__* FPDF_ANNOTATION;
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_bookmark_t__* FPDF_BOOKMARK;
typedef struct fpdf_dest_t__* FPDF_DEST;
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_form_handle_t__* FPDF_FORMHANDLE;
typedef struct fpdf_link_t__* FPDF_LINK;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;
typedef struct fpdf_textpage_t__* FPDF_TEXTPAGE;
typedef struct fpdf_font_t__* FPDF_FONT;

// PDFium's truth value is a plain int, zero for false or failure and nonzero for true. It must not
// become a C++ bool, whose size differs from what the library passes.
typedef int FPDF_BOOL;
typedef int FPDF_ANNOTATION_SUBTYPE;
// As wide as unsigned long on the platform, so 8 bytes on 64-bit Linux. It carries both the save
// flags and the 0xAARRGGBB colour of FPDFBitmap_FillRect.
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_BYTESTRING;
// Zero-terminated UTF-16LE text. A wchar_t string can't be passed here, because wchar_t has 4
// bytes on Linux and these units have 2.
typedef const unsigned short* FPDF_WIDESTRING;
// One UTF-16 unit of an output buffer. The annotation and form-field text calls count their buffer
// length and their result in bytes, terminator included, so "abc" answers 8: three units and the
// terminator, 2 bytes each. The usual pattern is one call with no buffer for the length and a
// second to fill it.
typedef unsigned short FPDF_WCHAR;

// The members run left, top, right, bottom, and in page space y grows upwards, so top is normally
// the larger number. The calls with four separate pointers use other orders: FPDFPageObj_GetBounds
// and the page box calls take left, bottom, right, top, and FPDFText_GetCharBox takes left, right,
// bottom, top. The compiler can't catch a mix-up, as the types are alike.
struct FS_RECTF {
  float left, top, right, bottom;
};
// Filled by FPDF_GetPageSizeByIndexF in points (1/72 inch) from the document and a page index, so
// a size can be read without holding a page handle.
struct FS_SIZEF {
  float width, height;
};
// Maps a point as x' = a*x + c*y + e and y' = b*x + d*y + f. For example {2, 0, 0, 2, 10, 20}
// takes (3, 4) to (16, 28).
struct FS_MATRIX {
  float a, b, c, d, e, f;
};
struct FS_POINTF {
  float x, y;
};
// Four free corners, so it can hold a turned shape that FS_RECTF can't. An upright box around it
// needs the smallest and largest x and y over all four points, not just two opposite corners.
struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

// Bytes handed to PDFium to read: it asks for blocks by position.
struct FPDF_FILEACCESS {
  // The total length in bytes; PDFium keeps the blocks it asks for within it.
  unsigned long m_FileLen;
  // Must copy `size` bytes starting at `position` into `buf`, which PDFium owns, and return
  // nonzero; zero reports a failed read.
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buf, unsigned long size);
  // Handed back unchanged as the first argument of m_GetBlock. FPDFImageObj_LoadJpegFileInline
  // copies the image during the call, so what this points to only has to live until that call
  // returns.
  void* m_Param;
};

struct FPDF_FILEWRITE {
  int version;  // 1
  // Called repeatedly with consecutive pieces of the output; returning zero ends the save as
  // failed. There is no user pointer: `self` is the structure passed to FPDF_SaveAsCopy, so a
  // writer keeps its state in a larger object that has this structure as its base or first member.
  int (*WriteBlock)(FPDF_FILEWRITE* self, const void* data, unsigned long size);
};

// The form-fill environment: a version number followed by 34 pointer-sized slots
// (callbacks we leave empty, and a few plain fields).
struct FPDF_FORMFILLINFO {
  // Neither this nor the slots have default values, so an instance has to be zero-initialised
  // before the version is set; otherwise PDFium would find stray pointers among the callbacks.
  // PDFium keeps the structure's address, so it must outlive the form handle, until
  // FPDFDOC_ExitFormFillEnvironment.
  int version;
  void* slots[34];
};
// With 8-byte pointers the size is 4 bytes of version, 4 of padding and 34 * 8 = 272 of slots, 280
// in all. A target with 4-byte pointers stops here at compile time instead of passing a structure
// of the wrong shape.
static_assert(sizeof(FPDF_FORMFILLINFO) == 280, "form-fill environment layout");

// Asked by a page drawn in steps whether to stop for now (every hundred or so objects).
struct IFSDK_PAUSE {
  int version;  // 1
  // Nonzero makes the running step return kRenderToBeContinued, and FPDF_RenderPage_Continue then
  // goes on from there. It runs while the PDFium lock is held, so it must not call a method of
  // `Pdfium`.
  FPDF_BOOL (*NeedToPauseNow)(IFSDK_PAUSE* self);
  // Room for the caller's own state, which the callback reaches through `self`; PDFium doesn't
  // read it.
  void* user;
};

}  // extern "C"

namespace norvane {

// Constants of the PDFium interface that we use.
namespace fpdf {
// These are answers of FPDF_GetLastError, which mean something only straight after a failed call.
// The error is shared state of the library and each wrapper takes the lock anew, so another
// thread's call can come between the failure and the question; asking inside the same with_lock
// rules that out.
inline constexpr unsigned long kErrSuccess = 0;
inline constexpr unsigned long kErrUnknown = 1;
inline constexpr unsigned long kErrFile = 2;
// The data is not a PDF or is too damaged to open.
inline constexpr unsigned long kErrFormat = 3;
// A password is needed, or the one given was wrong, so the same bytes may open with another
// password.
inline constexpr unsigned long kErrPassword = 4;
// The file is protected by a security scheme PDFium doesn't support, so asking for a password
// won't help.
inline constexpr unsigned long kErrSecurity = 5;
inline constexpr unsigned long kErrPage = 6;

// The formats take 1, 3, 4 and 4 bytes a pixel in the order listed, which sets the smallest stride
// for a buffer given to FPDFBitmap_CreateEx: 100 pixels of BGRx need at least 400 bytes a row.
inline constexpr int kBitmapGray = 1;
inline constexpr int kBitmapBGR = 2;
// The fourth byte is padding and carries no transparency, unlike the alpha byte of kBitmapBGRA.
inline constexpr int kBitmapBGRx = 3;
inline constexpr int kBitmapBGRA = 4;

// Render flags.
inline constexpr int kAnnot = 0x01;
// The render flags are single bits to be joined with |, so kAnnot with kReverseByteOrder is 0x11.
inline constexpr int kLcdText = 0x02;
inline constexpr int kNoNativeText = 0x04;
inline constexpr int kGrayscale = 0x08;
// Writes red first and blue third. The page and the form fields are drawn by separate calls, so
// FPDF_FFLDraw needs this flag too when the page was drawn with it, or the fields come out with
// red and blue swapped.
inline constexpr int kReverseByteOrder = 0x10;
inline constexpr int kNoSmoothText = 0x1000;
inline constexpr int kPrinting = 0x800;

// What a page drawn in steps says after a step.
inline constexpr int kRenderToBeContinued = 1;
// Finishing doesn't free the state of the stepped drawing: FPDF_RenderPage_Close must follow, also
// after a failure or when a drawing is given up halfway.
inline constexpr int kRenderDone = 2;
inline constexpr int kRenderFailed = 3;

// Save flags.
inline constexpr unsigned long kIncremental = 1;
// The save flags are choices, not bits to join: 1 | 2 equals 3, which is kRemoveSecurity, so
// exactly one is passed.
inline constexpr unsigned long kNoIncremental = 2;
inline constexpr unsigned long kRemoveSecurity = 3;

// Page object types.
inline constexpr int kPageObjText = 1;
inline constexpr int kPageObjPath = 2;
inline constexpr int kPageObjImage = 3;
inline constexpr int kPageObjShading = 4;
// A container with objects of its own, which FPDFPage_CountObjects doesn't count. A full walk has
// to go down through FPDFFormObj_CountObjects and FPDFFormObj_GetObject, and a nested object is
// removed with FPDFFormObj_RemoveObject from its container. A removed object belongs to the
// caller, who frees it with FPDFPageObj_Destroy.
inline constexpr int kPageObjForm = 5;

// Annotation subtypes.
inline constexpr int kAnnotLink = 2;
// The four text markups, 9 to 12, mark their text with attachment points, one quad for each marked
// stretch, so a highlight over several lines has several quads inside one rectangle.
inline constexpr int kAnnotHighlight = 9;
inline constexpr int kAnnotUnderline = 10;
inline constexpr int kAnnotSquiggly = 11;
inline constexpr int kAnnotStrikeOut = 12;
// Its strokes are read one path at a time. FPDFAnnot_GetInkListPath counts in points, not bytes,
// both for the buffer length and for its answer.
inline constexpr int kAnnotInk = 15;
// The visible part of a form field. Its type, name, value and options are read with the form
// handle as well as the annotation, so the form-fill environment must exist first.
inline constexpr int kAnnotWidget = 20;
inline constexpr int kAnnotXfaWidget = 27;

// Action types.
inline constexpr unsigned long kActionUnsupported = 0;
// The target comes from FPDFAction_GetDest and then FPDFDest_GetDestPageIndex, which counts pages
// from 0 and answers -1 when it finds none.
inline constexpr unsigned long kActionGoTo = 1;
inline constexpr unsigned long kActionRemoteGoTo = 2;
// FPDFAction_GetURIPath gives the address as single bytes with a terminating zero, not as the
// UTF-16 units of the annotation texts.
inline constexpr unsigned long kActionUri = 3;
inline constexpr unsigned long kActionLaunch = 4;
inline constexpr unsigned long kActionEmbeddedGoTo = 5;

// Form-field types of a widget.
inline constexpr int kFieldUnknown = 0;
// FPDFAnnot_GetFormFieldType answers -1 on an error, which is none of these values and differs
// from kFieldUnknown.
inline constexpr int kFieldPushButton = 1;
// For this type and for radio buttons the state comes from FPDFAnnot_IsChecked.
inline constexpr int kFieldCheckBox = 2;
inline constexpr int kFieldRadioButton = 3;
// Combo and list boxes are the types with options, read by index through FPDFAnnot_GetOptionLabel
// and chosen with FORM_SetIndexSelected, which acts on the focused field.
inline constexpr int kFieldComboBox = 4;
inline constexpr int kFieldListBox = 5;
inline constexpr int kFieldTextField = 6;
inline constexpr int kFieldSignature = 7;

// Object types of an annotation's entries.
inline constexpr int kObjectString = 3;
// PDF keeps names apart from strings, so FPDFAnnot_GetValueType can answer either for an entry
// that reads as text.
inline constexpr int kObjectName = 4;
inline constexpr int kObjectStream = 7;

// Form types.
inline constexpr int kFormNone = 0;
// PDFium has further values for XFA forms, so a type that is not kFormNone need not be this one.
inline constexpr int kFormAcroForm = 1;
}  // namespace fpdf

// X(return type, name, parameter list) for every function the program calls.
#define NORVANE_PDFIUM_FUNCTIONS(X)                                                                               \
  X(void, FPDF_InitLibrary, ())                                                                                   \
  X(unsigned long, FPDF_GetLastError, ())                                                                         \
  X(FPDF_DOCUMENT, FPDF_LoadMemDocument64, (const void*, size_t, FPDF_BYTESTRING))                                \
  X(void, FPDF_CloseDocument, (FPDF_DOCUMENT))                                                                    \
  X(FPDF_DOCUMENT, FPDF_CreateNewDocument, ())                                                                    \
  X(FPDF_BOOL, FPDF_SaveAsCopy, (FPDF_DOCUMENT, FPDF_FILEWRITE*, FPDF_DWORD))                                     \
  X(int, FPDF_GetPageCount, (FPDF_DOCUMENT))                                                                      \
  X(FPDF_BOOL, FPDF_GetPageSizeByIndexF, (FPDF_DOCUMENT, int, FS_SIZEF*))                                         \
  X(unsigned long, FPDF_GetMetaText, (FPDF_DOCUMENT, FPDF_BYTESTRING, void*, unsigned long))                      \
  X(int, FPDF_GetFormType, (FPDF_DOCUMENT))                                                                       \
  X(int, FPDF_GetSignatureCount, (FPDF_DOCUMENT))                                                                 \
  X(int, FPDF_GetSecurityHandlerRevision, (FPDF_DOCUMENT))                                                        \
  X(FPDF_BOOL, FPDF_DocumentHasValidCrossReferenceTable, (FPDF_DOCUMENT))                                         \
  X(FPDF_PAGE, FPDF_LoadPage, (FPDF_DOCUMENT, int))                                                               \
  X(void, FPDF_ClosePage, (FPDF_PAGE))                                                                            \
  X(float, FPDF_GetPageWidthF, (FPDF_PAGE))                                                                       \
  X(float, FPDF_GetPageHeightF, (FPDF_PAGE))                                                                      \
  X(FPDF_BOOL, FPDF_GetPageBoundingBox, (FPDF_PAGE, FS_RECTF*))                                                   \
  X(int, FPDFPage_GetRotation, (FPDF_PAGE))                                                                       \
  X(void, FPDFPage_SetRotation, (FPDF_PAGE, int))                                                                 \
  X(FPDF_BOOL, FPDFPage_GetMediaBox, (FPDF_PAGE, float*, float*, float*, float*))                                 \
  X(FPDF_BOOL, FPDFPage_GetCropBox, (FPDF_PAGE, float*, float*, float*, float*))                                  \
  X(FPDF_PAGE, FPDFPage_New, (FPDF_DOCUMENT, int, double, double))                                                \
  X(void, FPDFPage_Delete, (FPDF_DOCUMENT, int))                                                                  \
  X(FPDF_BOOL, FPDFPage_GenerateContent, (FPDF_PAGE))                                                             \
  X(int, FPDFPage_Flatten, (FPDF_PAGE, int))                                                                      \
  X(FPDF_BOOL, FPDF_ImportPages, (FPDF_DOCUMENT, FPDF_DOCUMENT, FPDF_BYTESTRING, int))                            \
  X(FPDF_BOOL, FPDF_ImportPagesByIndex, (FPDF_DOCUMENT, FPDF_DOCUMENT, const int*, unsigned long, int))           \
  X(FPDF_BOOL, FPDF_MovePages, (FPDF_DOCUMENT, const int*, unsigned long, int))                                   \
  X(int, FPDFPage_CountObjects, (FPDF_PAGE))                                                                      \
  X(FPDF_PAGEOBJECT, FPDFPage_GetObject, (FPDF_PAGE, int))                                                        \
  X(int, FPDFPageObj_GetType, (FPDF_PAGEOBJECT))                                                                  \
  X(FPDF_BOOL, FPDFPage_RemoveObject, (FPDF_PAGE, FPDF_PAGEOBJECT))                                               \
  X(int, FPDFFormObj_CountObjects, (FPDF_PAGEOBJECT))                                                             \
  X(FPDF_PAGEOBJECT, FPDFFormObj_GetObject, (FPDF_PAGEOBJECT, unsigned long))                                     \
  X(FPDF_BOOL, FPDFFormObj_RemoveObject, (FPDF_PAGEOBJECT, FPDF_PAGEOBJECT))                                      \
  X(FPDF_BOOL, FPDFImageObj_GetImagePixelSize, (FPDF_PAGEOBJECT, unsigned int*, unsigned int*))                   \
  X(unsigned long, FPDFImageObj_GetImageDataRaw, (FPDF_PAGEOBJECT, void*, unsigned long))                         \
  X(FPDF_BOOL, FPDFPageObj_GetBounds, (FPDF_PAGEOBJECT, float*, float*, float*, float*))                          \
  X(FPDF_BOOL, FPDFPageObj_GetRotatedBounds, (FPDF_PAGEOBJECT, FS_QUADPOINTSF*))                                  \
  X(int, FPDFPage_GetAnnotCount, (FPDF_PAGE))                                                                     \
  X(FPDF_ANNOTATION, FPDFPage_GetAnnot, (FPDF_PAGE, int))                                                         \
  X(void, FPDFPage_CloseAnnot, (FPDF_ANNOTATION))                                                                 \
  X(FPDF_ANNOTATION_SUBTYPE, FPDFAnnot_GetSubtype, (FPDF_ANNOTATION))                                             \
  X(FPDF_BOOL, FPDFAnnot_GetRect, (FPDF_ANNOTATION, FS_RECTF*))                                                   \
  X(FPDF_BOOL, FPDFAnnot_SetRect, (FPDF_ANNOTATION, const FS_RECTF*))                                             \
  X(size_t, FPDFAnnot_CountAttachmentPoints, (FPDF_ANNOTATION))                                                   \
  X(FPDF_BOOL, FPDFAnnot_GetAttachmentPoints, (FPDF_ANNOTATION, size_t, FS_QUADPOINTSF*))                         \
  X(unsigned long, FPDFAnnot_GetInkListCount, (FPDF_ANNOTATION))                                                  \
  X(unsigned long, FPDFAnnot_GetInkListPath, (FPDF_ANNOTATION, unsigned long, FS_POINTF*, unsigned long))         \
  X(FPDF_BOOL, FPDFAnnot_HasKey, (FPDF_ANNOTATION, FPDF_BYTESTRING))                                              \
  X(int, FPDFAnnot_GetValueType, (FPDF_ANNOTATION, FPDF_BYTESTRING))                                              \
  X(unsigned long, FPDFAnnot_GetStringValue, (FPDF_ANNOTATION, FPDF_BYTESTRING, FPDF_WCHAR*, unsigned long))      \
  X(FPDF_BOOL, FPDFAnnot_SetStringValue, (FPDF_ANNOTATION, FPDF_BYTESTRING, FPDF_WIDESTRING))                     \
  X(int, FPDFAnnot_GetFormFieldType, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                          \
  X(int, FPDFAnnot_GetFormFieldFlags, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                         \
  X(unsigned long, FPDFAnnot_GetFormFieldName, (FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR*, unsigned long))    \
  X(unsigned long, FPDFAnnot_GetFormFieldValue, (FPDF_FORMHANDLE, FPDF_ANNOTATION, FPDF_WCHAR*, unsigned long))   \
  X(int, FPDFAnnot_GetOptionCount, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                            \
  X(unsigned long, FPDFAnnot_GetOptionLabel, (FPDF_FORMHANDLE, FPDF_ANNOTATION, int, FPDF_WCHAR*, unsigned long)) \
  X(FPDF_BOOL, FPDFAnnot_IsOptionSelected, (FPDF_FORMHANDLE, FPDF_ANNOTATION, int))                               \
  X(FPDF_BOOL, FPDFAnnot_GetFontSize, (FPDF_FORMHANDLE, FPDF_ANNOTATION, float*))                                 \
  X(FPDF_BOOL, FPDFAnnot_IsChecked, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                           \
  X(FPDF_BITMAP, FPDFBitmap_CreateEx, (int, int, int, void*, int))                                                \
  X(FPDF_BOOL, FPDFBitmap_FillRect, (FPDF_BITMAP, int, int, int, int, FPDF_DWORD))                                \
  X(void*, FPDFBitmap_GetBuffer, (FPDF_BITMAP))                                                                   \
  X(int, FPDFBitmap_GetStride, (FPDF_BITMAP))                                                                     \
  X(void, FPDFBitmap_Destroy, (FPDF_BITMAP))                                                                      \
  X(void, FPDF_RenderPageBitmap, (FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int))                          \
  X(void, FPDF_RenderPageBitmapWithMatrix, (FPDF_BITMAP, FPDF_PAGE, const FS_MATRIX*, const FS_RECTF*, int))      \
  X(int, FPDF_RenderPageBitmap_Start, (FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int, IFSDK_PAUSE*))       \
  X(int, FPDF_RenderPage_Continue, (FPDF_PAGE, IFSDK_PAUSE*))                                                     \
  X(void, FPDF_RenderPage_Close, (FPDF_PAGE))                                                                     \
  X(FPDF_FORMHANDLE, FPDFDOC_InitFormFillEnvironment, (FPDF_DOCUMENT, FPDF_FORMFILLINFO*))                        \
  X(void, FPDFDOC_ExitFormFillEnvironment, (FPDF_FORMHANDLE))                                                     \
  X(void, FORM_OnAfterLoadPage, (FPDF_PAGE, FPDF_FORMHANDLE))                                                     \
  X(void, FORM_OnBeforeClosePage, (FPDF_PAGE, FPDF_FORMHANDLE))                                                   \
  X(void, FPDF_FFLDraw, (FPDF_FORMHANDLE, FPDF_BITMAP, FPDF_PAGE, int, int, int, int, int, int))                  \
  X(FPDF_BOOL, FORM_OnMouseMove, (FPDF_FORMHANDLE, FPDF_PAGE, int, double, double))                               \
  X(FPDF_BOOL, FORM_OnLButtonDown, (FPDF_FORMHANDLE, FPDF_PAGE, int, double, double))                             \
  X(FPDF_BOOL, FORM_OnLButtonUp, (FPDF_FORMHANDLE, FPDF_PAGE, int, double, double))                               \
  X(FPDF_BOOL, FORM_SetFocusedAnnot, (FPDF_FORMHANDLE, FPDF_ANNOTATION))                                          \
  X(FPDF_BOOL, FORM_ForceToKillFocus, (FPDF_FORMHANDLE))                                                          \
  X(FPDF_BOOL, FORM_SelectAllText, (FPDF_FORMHANDLE, FPDF_PAGE))                                                  \
  X(void, FORM_ReplaceSelection, (FPDF_FORMHANDLE, FPDF_PAGE, FPDF_WIDESTRING))                                   \
  X(FPDF_BOOL, FORM_SetIndexSelected, (FPDF_FORMHANDLE, FPDF_PAGE, int, FPDF_BOOL))                               \
  X(FPDF_TEXTPAGE, FPDFText_LoadPage, (FPDF_PAGE))                                                                \
  X(void, FPDFText_ClosePage, (FPDF_TEXTPAGE))                                                                    \
  X(int, FPDFText_CountChars, (FPDF_TEXTPAGE))                                                                    \
  X(unsigned int, FPDFText_GetUnicode, (FPDF_TEXTPAGE, int))                                                      \
  X(int, FPDFText_IsGenerated, (FPDF_TEXTPAGE, int))                                                              \
  X(FPDF_BOOL, FPDFText_GetCharBox, (FPDF_TEXTPAGE, int, double*, double*, double*, double*))                     \
  X(FPDF_BOOL, FPDFText_GetLooseCharBox, (FPDF_TEXTPAGE, int, FS_RECTF*))                                         \
  X(FPDF_BOOKMARK, FPDFBookmark_GetFirstChild, (FPDF_DOCUMENT, FPDF_BOOKMARK))                                    \
  X(FPDF_BOOKMARK, FPDFBookmark_GetNextSibling, (FPDF_DOCUMENT, FPDF_BOOKMARK))                                   \
  X(unsigned long, FPDFBookmark_GetTitle, (FPDF_BOOKMARK, void*, unsigned long))                                  \
  X(FPDF_DEST, FPDFBookmark_GetDest, (FPDF_DOCUMENT, FPDF_BOOKMARK))                                              \
  X(FPDF_ACTION, FPDFBookmark_GetAction, (FPDF_BOOKMARK))                                                         \
  X(int, FPDFDest_GetDestPageIndex, (FPDF_DOCUMENT, FPDF_DEST))                                                   \
  X(unsigned long, FPDFAction_GetType, (FPDF_ACTION))                                                             \
  X(FPDF_DEST, FPDFAction_GetDest, (FPDF_DOCUMENT, FPDF_ACTION))                                                  \
  X(unsigned long, FPDFAction_GetURIPath, (FPDF_DOCUMENT, FPDF_ACTION, void*, unsigned long))                     \
  X(FPDF_BOOL, FPDFLink_Enumerate, (FPDF_PAGE, int*, FPDF_LINK*))                                                 \
  X(FPDF_DEST, FPDFLink_GetDest, (FPDF_DOCUMENT, FPDF_LINK))                                                      \
  X(FPDF_ACTION, FPDFLink_GetAction, (FPDF_LINK))                                                                 \
  X(FPDF_BOOL, FPDFLink_GetAnnotRect, (FPDF_LINK, FS_RECTF*))                                                     \
  X(FPDF_ANNOTATION, FPDFLink_GetAnnot, (FPDF_PAGE, FPDF_LINK))                                                   \
  X(FPDF_FONT, FPDFText_LoadStandardFont, (FPDF_DOCUMENT, FPDF_BYTESTRING))                                       \
  X(FPDF_FONT, FPDFText_LoadFont, (FPDF_DOCUMENT, const unsigned char*, unsigned int, int, FPDF_BOOL))            \
  X(void, FPDFFont_Close, (FPDF_FONT))                                                                            \
  X(FPDF_PAGEOBJECT, FPDFPageObj_CreateTextObj, (FPDF_DOCUMENT, FPDF_FONT, float))                                \
  X(FPDF_BOOL, FPDFText_SetText, (FPDF_PAGEOBJECT, FPDF_WIDESTRING))                                              \
  X(void, FPDFPageObj_Transform, (FPDF_PAGEOBJECT, double, double, double, double, double, double))               \
  X(void, FPDFPage_InsertObject, (FPDF_PAGE, FPDF_PAGEOBJECT))                                                    \
  X(void, FPDFPageObj_Destroy, (FPDF_PAGEOBJECT))                                                                 \
  X(FPDF_PAGEOBJECT, FPDFPageObj_NewImageObj, (FPDF_DOCUMENT))                                                    \
  X(FPDF_BOOL, FPDFImageObj_LoadJpegFileInline, (FPDF_PAGE*, int, FPDF_PAGEOBJECT, FPDF_FILEACCESS*))             \
  X(FPDF_BOOL, FPDFImageObj_SetBitmap, (FPDF_PAGE*, int, FPDF_PAGEOBJECT, FPDF_BITMAP))                           \
  X(FPDF_BOOL, FPDFImageObj_SetMatrix, (FPDF_PAGEOBJECT, double, double, double, double, double, double))

// The table of entry points, filled by looking each name up in the loaded library.
struct PdfiumFunctions {
// The parameter list is in parentheses in every entry, so its commas don't split the macro
// argument, and it can be pasted straight after the name. X(int, FPDF_GetPageCount,
// (FPDF_DOCUMENT)) becomes `int(*FPDF_GetPageCount)(FPDF_DOCUMENT) = nullptr;`.
#define NORVANE_PDFIUM_POINTER(ret, name, params) ret(*name) params = nullptr;
  // A new list entry adds the field, its lookup and its wrapper together. The null start value
  // lets load_sealed notice a function the library lacks; it then returns an error before any
  // `Pdfium` is made.
  NORVANE_PDFIUM_FUNCTIONS(NORVANE_PDFIUM_POINTER)
#undef NORVANE_PDFIUM_POINTER
};

// The process's PDFium access: the entry points, each called under the one
// process-wide PDFium lock.
class Pdfium {
 public:
  // Copies the table without checking it, so every pointer must be filled by now. Construction
  // doesn't initialise the library; load_sealed calls FPDF_InitLibrary through the new object
  // before returning it.
  explicit Pdfium(const PdfiumFunctions& fns) : fns_(fns) {}
  // The process shares one object by pointer, and the set-up never destroys it.
  Pdfium(const Pdfium&) = delete;
  Pdfium& operator=(const Pdfium&) = delete;

// The mutex is not recursive, so a callback that PDFium runs during a call, such as WriteBlock or
// m_GetBlock, would deadlock if it called a wrapper. Arguments are deduced and forwarded, so a
// null handle must be written as nullptr: a literal 0 would arrive as an int and not compile. The
// lock covers one call only; the handle it returns is not protected against another thread closing
// it before the next call.
#define NORVANE_PDFIUM_WRAPPER(ret, name, params) \
  template <class... A>                           \
  ret name(A&&... args) const {                   \
    std::lock_guard<std::mutex> guard(lock());    \
    return fns_.name(std::forward<A>(args)...);   \
  }
  // The methods are const because the table doesn't change, though the calls do change PDFium's
  // own state. That is why the set-up can hand out a pointer to a const object.
  NORVANE_PDFIUM_FUNCTIONS(NORVANE_PDFIUM_WRAPPER)
#undef NORVANE_PDFIUM_WRAPPER

  // Runs `calls(functions)` with the entry points called straight, under one taking of
  // the lock: for a run of many small calls (a page's characters one by one), where
  // taking the lock for each cost more than the calls. `calls` must not call through
  // this object, which would take the lock again.
  template <class Calls>
  decltype(auto) with_lock(Calls&& calls) const {
    // Held until `calls` returns or throws, and it is the same mutex the wrappers take, so every
    // other thread's PDFium call waits for the whole run. Long work that needs no PDFium belongs
    // outside.
    std::lock_guard<std::mutex> guard(lock());
    // The functions arrive as a const reference to the table, and the result is passed on exactly
    // as `calls` returns it, reference or value. Calling a pointer from the table after this
    // returns would bypass the lock.
    return std::forward<Calls>(calls)(fns_);
  }

  // The process-wide lock around every PDFium call (never destroyed, so a thread
  // still inside PDFium at exit cannot meet a destroyed mutex).
  static std::mutex& lock();

 private:
  // Not changed after construction, and the library stays loaded for the life of the process, so
  // the pointers remain valid.
  PdfiumFunctions fns_;
};

}  // namespace norvane
