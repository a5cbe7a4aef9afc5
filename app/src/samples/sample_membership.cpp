/*
 * Writes the form's objects in a fixed order. The page tree and the page are reserved first, so
 * that widgets can point at the page before its dictionary exists, and are filled in once the
 * fields are known. One row table places the labels, guide rules and fields, so they move
 * together. The numbers noted beside the objects follow the order of the reserve and add calls and
 * shift when one is moved or inserted.
 */
#include "samples/sample.h"

namespace norvane {

namespace {

// Without win_ansi the font keeps its built-in encoding, which ZapfDingbats needs for its symbols.
pdf::Dict font(const char* base, bool win_ansi) {
  pdf::Dict d{{"Type", pdf::name("Font")}, {"Subtype", pdf::name("Type1")}, {"BaseFont", pdf::name(base)}};
  if (win_ansi) d.set("Encoding", pdf::name("WinAnsiEncoding"));
  return d;
}

std::string plain(float value) { return pdf::shortest_float(value); }

}  // namespace

PdfBytes sample_membership_form() {
  pdf::Document doc("1.7");
  const pdf::Ref tree = doc.reserve();                               // 1
  const pdf::Ref page = doc.reserve();                               // 2
  const pdf::Ref helv = doc.add(font("Helvetica", true));            // 3
  const pdf::Ref helv_bold = doc.add(font("Helvetica-Bold", true));  // 4
  const pdf::Ref zadb = doc.add(font("ZapfDingbats", false));        // 5

  std::string c;
  c += "BT /F2 22 Tf 72 700 Td (Membership form) Tj ET\n";
  c += "BT /F1 11 Tf 72 676 Td (Fill in this form to join for the 2027 season. Plots are given out in the order "
       "forms arrive.) Tj ET\n";
  // Labels go unescaped between parentheses, so they must hold no backslash or unbalanced
  // parenthesis. "Full name" at y = 620 gets its baseline at 626 and its rule at 619.
  for (const ReportFormRow& row : kReportFormRows) {
    c += "BT /F1 11 Tf 72 " + plain(row.y + 6) + " Td (" + row.label + ") Tj ET\n";
    c += "0.6 G 0.75 w 190 " + plain(row.y - 1) + " m 540 " + plain(row.y - 1) + " l S\n";
  }
  c += "BT /F1 11 Tf 96 424 Td (I agree to the garden rules) Tj ET\n";
  c += "BT /F1 11 Tf 72 330 Td (Signature) Tj ET\n";
  c += "0.6 G 0.75 w 190 326 m 400 326 l S\n";
  c += "BT /F1 11 Tf 420 330 Td (Date) Tj ET\n";
  // Colour and width carry over from the signature's rule; text objects don't reset them.
  c += "460 326 m 540 326 l S\n";
  const pdf::Ref content = doc.add(pdf::make_stream(pdf::Dict{}, std::move(c)));  // 6

  pdf::Array fields;
  for (const ReportFormRow& row : kReportFormRows) {  // 7 to 10
    pdf::Dict w{{"Type", pdf::name("Annot")}, {"Subtype", pdf::name("Widget")}};
    // The plot row becomes a drop-down: a choice field with the combo flag in Ff, without which it
    // would be a list box.
    const bool combo = std::string_view(row.name) == "plot";
    w.set("FT", pdf::name(combo ? "Ch" : "Tx"));
    if (combo) w.set("Ff", 131072);
    w.set("T", std::string(row.name));
    if (combo) {
      w.set("Opt", pdf::Array{std::string("North beds"), std::string("South beds"), std::string("Greenhouse"),
                              std::string("Orchard row")});
    }
    // The bottom edge lies on the guide rule: y = 620 gives 619 to 641.
    w.set("Rect", pdf::Array{190, pdf::real(row.y - 1), 540, pdf::real(row.y + 21)});
    w.set("P", page);
    w.set("DA", std::string("/Helv 11 Tf 0 g"));
    w.set("F", 4);
    fields.emplace_back(doc.add(std::move(w)));
  }

  // The 16-point box matches the widget's Rect (72 to 88, 420 to 436), so the appearance isn't
  // scaled. Only the ticked state draws text, so only its copy gets the font.
  const pdf::Dict box_dict{
      {"Type", pdf::name("XObject")}, {"Subtype", pdf::name("Form")}, {"BBox", pdf::Array{0, 0, 16, 16}}};
  pdf::Dict on_dict = box_dict;
  on_dict.set("Resources", pdf::Dict{{"Font", pdf::Dict{{"ZaDb", zadb}}}});
  const pdf::Ref on = doc.add(pdf::make_stream(
      std::move(on_dict), "0.4 G 0.75 w 0.5 0.5 15 15 re S BT /ZaDb 12 Tf 0 g 2.6 3.6 Td (4) Tj ET"));  // 11
  const pdf::Ref off = doc.add(pdf::make_stream(box_dict, "0.4 G 0.75 w 0.5 0.5 15 15 re S"));          // 12
  fields.emplace_back(doc.add(pdf::Dict{
      {"Type", pdf::name("Annot")},
      {"Subtype", pdf::name("Widget")},
      {"FT", pdf::name("Btn")},
      {"T", std::string("agree")},
      {"V", pdf::name("Off")},
      {"AS", pdf::name("Off")},
      {"Rect", pdf::Array{72, 420, 88, 436}},
      {"P", page},
      {"F", 4},
      {"MK", pdf::Dict{{"CA", std::string("4")}}},
      {"DA", std::string("/ZaDb 0 Tf 0 g")},
      {"AP", pdf::Dict{{"N", pdf::Dict{{"On", on}, {"Off", off}}}}},
  }));  // 13

  // F1 and F2 serve the page's content stream, while the DA strings look up Helv in the form's DR;
  // F1 and Helv are the same font object.
  doc.put(page, pdf::Dict{{"Type", pdf::name("Page")},
                          {"Parent", tree},
                          {"MediaBox", pdf::Array{0, 0, 612, 792}},
                          {"Contents", content},
                          {"Resources", pdf::Dict{{"Font", pdf::Dict{{"F1", helv}, {"F2", helv_bold}}}}},
                          {"Annots", fields}});
  doc.put(tree, pdf::Dict{{"Type", pdf::name("Pages")}, {"Kids", pdf::Array{page}}, {"Count", 1}});
  const pdf::Ref acroform = doc.add(pdf::Dict{
      {"Fields", fields},
      {"DA", std::string("/Helv 0 Tf 0 g")},
      {"DR", pdf::Dict{{"Font", pdf::Dict{{"Helv", helv}, {"ZaDb", zadb}}}}},
  });  // 14
  const pdf::Ref catalog =
      doc.add(pdf::Dict{{"Type", pdf::name("Catalog")}, {"Pages", tree}, {"AcroForm", acroform}});  // 15
  doc.trailer().set("Root", catalog);
  const std::string file = pdf::save(doc, pdf::XrefForm::Table);
  return PdfBytes(file.begin(), file.end());
}

}  // namespace norvane
