#include "media/ViewWrite.h"

void ApplyWrites(const ViewWrites& writes, InspectionView& view) {
  for (const ViewWrite& w : writes) {
    switch (w.kind) {
      case ViewWrite::Kind::AddReportLine:
        view.AddReportLine(w.text);
        break;
      case ViewWrite::Kind::SetGauge:
        view.SetGauge(w.maximum, w.progress);
        break;
      case ViewWrite::Kind::SetLabel1Enabled:
        view.SetLabel1Enabled(w.flag);
        break;
      case ViewWrite::Kind::SetLabel1Caption:
        view.SetLabel1Caption(w.text);
        break;
      case ViewWrite::Kind::SetCheckBox1Checked:
        view.SetCheckBox1Checked(w.flag);
        break;
      case ViewWrite::Kind::SetGroupBox1Caption:
        view.SetGroupBox1Caption(w.text);
        break;
    }
  }
}
