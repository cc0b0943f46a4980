#include "media/Inspection.h"

#include "media/Routines.h"
#include "scsi/RequestLayer.h"

bool RunInspection(InspectionView& view, std::uint32_t haId, std::uint32_t targetId,
                   bool opcTicked) {
  const DriveHold hold(haId, targetId);
  if (hold.inUseByAnother()) {
    view.AddReportLine(kDriveInUseLine);
    return false;
  }
  if (!ReadCapacity(view, haId, targetId)) return false;
  if (opcTicked) {
    if (!SetMaxSpeed(view, haId, targetId)) return false;
    if (!PerformOpc(view, haId, targetId)) return false;
  }
  if (!ReadDiscInfo(view, haId, targetId)) return false;
  ReadAtip(view, haId, targetId);
  return true;
}
