/*
 * Builds four text widgets and a check box, each with its own drawn appearance, then the
 * interactive form that lists them. The page reference is only stored in the widgets, so putting
 * the returned references in that page's Annots is left to the caller. The trailer needs its Root
 * before the call, as the form is linked from the Catalog it names.
 */
#include "samples/sample.h"

namespace norvane {

const ReportFormRow kReportFormRows[4] = {
    {"full_name", "Full name", 620},
    {"email", "Email", 570},
    {"phone", "Phone", 520},
    {"plot", "Preferred plot", 470},
};

namespace {

constexpr SampleRgb kFieldBackground = {0.9f, 0.94f, 1.0f};

pdf::Array field_background() {
  return pdf::Array{pdf::real(kFieldBackground[0]), pdf::real(kFieldBackground[1]), pdf::real(kFieldBackground[2])};
}

std::string check_box_off_content() {
  std::string c;
  sample_fill_rgb(c, kFieldBackground);
  sample_rect_fill(c, 0, 0, 18, 18);
  // Inset by half the 1-point line, so the stroke reaches from 0 to 18 and the box's edge doesn't
  // cut it.
  c += "0.6 G 1 w 0.5 0.5 17 17 re S\n";
  return c;
}

}  // namespace

pdf::Array sample_report_form_page(pdf::Document& doc, pdf::Ref page) {
  const pdf::Ref helv = doc.add(pdf::Dict{{"Type", pdf::name("Font")},
                                          {"Subtype", pdf::name("Type1")},
                                          {"BaseFont", pdf::name("Helvetica")},
                                          {"Encoding", pdf::name("WinAnsiEncoding")}});
  const pdf::Ref zadb = doc.add(
      pdf::Dict{{"Type", pdf::name("Font")}, {"Subtype", pdf::name("Type1")}, {"BaseFont", pdf::name("ZapfDingbats")}});
  pdf::Array widgets;

  for (const ReportFormRow& row : kReportFormRows) {
    std::string content;
    sample_fill_rgb(content, kFieldBackground);
    sample_rect_fill(content, 0, 0, 350, 22);
    content += "/Tx BMC EMC\n";
    const pdf::Ref appearance = sample_form_xobject(doc, 350, 22, std::move(content), std::nullopt);
    // One point above the guide rule: for y = 620 the field runs from 621 to 643, 22 high and 350
    // wide (190 to 540) like its appearance.
    const float bottom = row.y + 1;
    widgets.emplace_back(doc.add(pdf::Dict{
        {"Type", pdf::name("Annot")},
        {"Subtype", pdf::name("Widget")},
        {"FT", pdf::name("Tx")},
        {"T", std::string(row.name)},
        {"V", std::string()},
        {"Rect", pdf::Array{pdf::real(190), pdf::real(bottom), pdf::real(540), pdf::real(bottom + 22)}},
        {"F", 4},
        {"P", page},
        {"DA", std::string("/Helv 12 Tf 0 g")},
        {"MK", pdf::Dict{{"BG", field_background()}}},
        {"BS", pdf::Dict{{"W", 0}}},
        {"AP", pdf::Dict{{"N", appearance}}},
    }));
  }

  const std::string off_content = check_box_off_content();
  // In ZapfDingbats "4" is the check mark; CA in the widget's MK names the same glyph.
  const std::string on_content = off_content + "BT /ZaDb 14 Tf 0 g 3.2 4.2 Td (4) Tj ET\n";
  const pdf::Ref off = sample_form_xobject(doc, 18, 18, off_content, std::nullopt);
  const pdf::Ref on = sample_form_xobject(doc, 18, 18, on_content, zadb);
  // AS picks the appearance under N by its key, so the box starts unticked with "Off", and "Yes"
  // shows the tick.
  widgets.emplace_back(doc.add(pdf::Dict{
      {"Type", pdf::name("Annot")},
      {"Subtype", pdf::name("Widget")},
      {"FT", pdf::name("Btn")},
      {"T", std::string("agree")},
      {"V", pdf::name("Off")},
      {"AS", pdf::name("Off")},
      {"Rect", pdf::Array{pdf::real(72), pdf::real(418), pdf::real(90), pdf::real(436)}},
      {"F", 4},
      {"P", page},
      {"DA", std::string("/ZaDb 0 Tf 0 g")},
      {"MK", pdf::Dict{{"BG", field_background()}, {"BC", pdf::Array{pdf::real(0.6f)}}, {"CA", std::string("4")}}},
      {"BS", pdf::Dict{{"W", 1}, {"S", pdf::name("S")}}},
      {"AP", pdf::Dict{{"N", pdf::Dict{{"Yes", on}, {"Off", off}}}}},
  }));

  // The names under Font must match those used in the DA strings, /Helv and /ZaDb.
  const pdf::Ref acroform = doc.add(pdf::Dict{
      {"Fields", widgets},
      {"DA", std::string("/Helv 0 Tf 0 g")},
      {"DR", pdf::Dict{{"Font", pdf::Dict{{"Helv", helv}, {"ZaDb", zadb}}}}},
      {"NeedAppearances", true},
  });
  // Without a Root reference to a dictionary the form stays unlinked, yet the widgets are still
  // returned.
  if (const pdf::Object* root = doc.trailer().get("Root")) {
    if (const pdf::Ref* catalog_ref = root->as<pdf::Ref>()) {
      if (pdf::Dict* catalog = doc.get_dict(*catalog_ref)) catalog->set("AcroForm", acroform);
    }
  }
  return widgets;
}

}  // namespace norvane
