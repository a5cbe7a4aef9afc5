// The page grid of a 2,000-page document scrolled from top to bottom, one frame per
// step of 120 points, on a window without a screen: the grid's whole frame (layout,
// the cards around the view, the thumbnail requests) against the GUI toolkit alone
// drawing the same rows of plain cards through its own list clipper in the same run.
// Prints the frame times and the most thumbnails one frame asked for.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "app/app_state.h"
#include "bench_support.h"
#include "modes/pages/grid_layout.h"
#include "modes/pages/pages_grid.h"
#include "ui/fonts.h"
#include "ui/gui.h"
#include "ui/theme.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::uint64_t kPages = 2000;
constexpr float kStep = 120;

class NoScreen : public norvane::GuiPlatform {
 public:
  ImTextureID create_texture(int, int, const std::uint8_t*) override { return reinterpret_cast<ImTextureID>(1); }
  void free_texture(ImTextureID) override {}
  norvane::InnerSizeRange inner_size_range() override { return {ImVec2(640, 420), ImVec2(1920, 1080)}; }
  void set_inner_size(float, float) override {}
  void set_full_screen(bool) override {}
  void set_title_bar_dark(bool) override {}
};

struct Window {
  ImGuiContext* ctx = ImGui::CreateContext();
  NoScreen platform;
  std::unique_ptr<norvane::Gui> gui;
  Window() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 800);
    io.DeltaTime = 1.0f / 60.0f;
    gui = std::make_unique<norvane::Gui>(&platform, [] {});
    norvane::install_fonts(*gui);
    unsigned char* px = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    norvane::apply_theme_styles(*gui, false);
    norvane::apply_theme_styles(*gui, true);
    gui->set_dark(false);
  }
  ~Window() {
    gui.reset();
    ImGui::DestroyContext(ctx);
  }
  // One frame with the body inside a window of the grid's size; its time in ms.
  template <class F>
  double frame(F&& body) {
    const auto start = Clock::now();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1280, 800));
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    body();
    ImGui::End();
    ImGui::Render();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
};

struct Run {
  std::vector<double> ms;
  std::size_t most_requests = 0;
  std::uint64_t frames = 0;
};

// The grid itself, scrolled from the top to the end.
Run scroll_grid(Window& w) {
  norvane::AppState app;
  app.shared.gui = w.gui.get();
  norvane::Doc doc;
  doc.mode = norvane::Mode::Pages;
  doc.file.id = 1;
  doc.file.version = 1;
  doc.file.info.pages.assign(kPages, norvane::PageInfo{0, 0, 612, 792});
  Run run;
  w.frame([&] { norvane::pages_frame(app, doc); });  // laid out once
  float offset = 0;
  for (;;) {
    app.shared.render_queue.clear();
    doc.pages.scroll_request = offset;
    run.ms.push_back(w.frame([&] { norvane::pages_frame(app, doc); }));
    run.most_requests = std::max(run.most_requests, app.shared.render_queue.size());
    ++run.frames;
    if (offset > doc.pages.last_layout.total_height) break;
    offset += kStep;
  }
  return run;
}

// The toolkit alone: the same rows of cards (a filled page and its number) through its
// list clipper, scrolled the same way.
Run scroll_clipper(Window& w, const norvane::GridLayout& g) {
  Run run;
  const float row_height = g.rows.empty() ? 1 : g.rows[0].second + 20;
  const int rows = static_cast<int>(g.rows.size());
  float offset = 0;
  for (;;) {
    run.ms.push_back(w.frame([&] {
      ImGui::SetNextWindowScroll(ImVec2(-1, offset));
      ImGui::BeginChild("clipper", ImVec2(0, 0));
      ImDrawList* dl = ImGui::GetWindowDrawList();
      ImGuiListClipper clipper;
      clipper.Begin(rows, row_height);
      while (clipper.Step()) {
        for (int r = clipper.DisplayStart; r < clipper.DisplayEnd; ++r) {
          const ImVec2 at = ImGui::GetCursorScreenPos();
          for (std::uint64_t c = 0; c < g.columns; ++c) {
            const float x = at.x + 28 + static_cast<float>(c) * (g.column_width + 20);
            ImGui::PushID(static_cast<int>(r * g.columns + c));
            ImGui::SetCursorScreenPos(ImVec2(x, at.y));
            ImGui::InvisibleButton("##card", ImVec2(g.column_width, row_height - 20));
            dl->AddRectFilled(ImVec2(x + 5, at.y + 5), ImVec2(x + g.column_width - 5, at.y + row_height - 59),
                              IM_COL32_WHITE);
            dl->AddText(ImVec2(x + g.column_width / 2, at.y + row_height - 35), IM_COL32(92, 92, 92, 255), "1");
            ImGui::PopID();
          }
          ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + row_height));
        }
      }
      ImGui::EndChild();
    }));
    ++run.frames;
    if (offset > g.total_height) break;
    offset += kStep;
  }
  return run;
}

double median(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}
double worst(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

void BM_GridScroll(benchmark::State& state) {
  Window w;
  std::vector<double> ours, raw;
  Run last;
  for (auto _ : state) {
    last = scroll_grid(w);
    const std::vector<std::pair<float, float>> sizes(kPages, {612, 792});
    const norvane::GridLayout g = norvane::grid_layout(sizes, 1280 - 16 - 14, norvane::kThumbDefault);
    const Run peer = scroll_clipper(w, g);
    double a = 0, b = 0;
    for (double x : last.ms) a += x;
    for (double x : peer.ms) b += x;
    ours.push_back(a);
    raw.push_back(b);
    state.counters["grid_median_ms"] = median(last.ms);
    state.counters["grid_worst_ms"] = worst(last.ms);
    state.counters["toolkit_median_ms"] = median(peer.ms);
    state.counters["toolkit_worst_ms"] = worst(peer.ms);
  }
  state.counters["frames"] = static_cast<double>(last.frames);
  state.counters["most_requests"] = static_cast<double>(last.most_requests);
  norvane_bench::set_ratio_counters(state, ours, raw, "ms");
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  norvane_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  norvane_bench::print_ratio(reporter, "BM_GridScroll", "2,000-page grid scroll, grid / toolkit list clipper");
  benchmark::Shutdown();
  return 0;
}
