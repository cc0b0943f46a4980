// Host-side cost of one press of INFO through the window itself (offscreen): the resets and
// repaints, the routines, the decoding and every write into the controls, on a zero-latency
// emulated drive. The drive's own time is nil, so all that is measured is the program's work.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/window/Unit1.h"
#include "aspi/Aspi.h"
#include "aspi/Emulated.h"
#include "vcl/Forms.h"

namespace {

void PressInfo(benchmark::State& state, const char* profile, bool opc) {
  auto backend = std::make_shared<aspi::EmulatedBackend>(
      aspi::LoadProfile(std::string(ORV_PROFILES_DIR) + "/" + profile));
  backend->KeepLog(false);
  aspi::InstallBackend(backend);
  vcl::TApplication application;
  application.Title = "Orvanta";
  application.CreateForm(Form1);
  Form1->show();
  QApplication::processEvents();
  for (auto _ : state) {
    Form1->CheckBox1->SetChecked(opc);
    Form1->Button1->click();
    QApplication::processEvents();  // the window's own repaint after the press
    benchmark::DoNotOptimize(Form1->Memo1->Lines.Count());
  }
  state.counters["report_lines"] = Form1->Memo1->Lines.Count();
  aspi::InstallBackend(nullptr);  // the application releases the window
}
BENCHMARK_CAPTURE(PressInfo, cdr_closed, "cdr-closed.json", false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PressInfo, cdrw_with_a1, "cdrw-high-speed.json", false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PressInfo, cdrw_with_a1_and_opc, "cdrw-high-speed.json", true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
