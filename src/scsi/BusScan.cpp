#include "scsi/BusScan.h"

#include "base/SysUtils.h"
#include "scsi/RequestLayer.h"

std::vector<std::unique_ptr<DiskDevices>> DeviceList;

const std::array<const char*, 10> DeviceTypeNames = {
    "Disk Device",      "Tape Device",         "Printer", "Processor",
    "WriteOnce Device", "CD-ROM Device",       "Scanner", "Optical Memory Device",
    "Medium Changer",   "Comunication Device",
};

namespace {

// Where the INQUIRY answer holds the device type and its names.
constexpr std::size_t kPeripheralByte = 0;
constexpr std::size_t kVendorAt = 8, kVendorLength = 8;
constexpr std::size_t kProductAt = 16, kProductLength = 16;
constexpr std::size_t kRevisionAt = 32, kRevisionLength = 4;

// The bytes of a fixed-width field up to its first zero byte, one character per byte.
std::string FieldText(const std::uint8_t* field, std::size_t width) {
  std::string text;
  for (std::size_t i = 0; i < width && field[i] != 0; ++i) text += static_cast<char>(field[i]);
  return text;
}

// A fixed-width field with the blanks and NULs that pad it removed from its end.
std::string PaddedField(const std::uint8_t* field, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(field), width);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

}  // namespace

bool InquireDevice(DiskDevices& device, ScannedDevice* found) {
  base::RangeCheck(device.HaId, 0, 255);
  base::RangeCheck(device.TargetId, 0, 255);
  const ScsiResult r =
      ExecScsiCommand(device.HaId, device.TargetId, commands::InquiryForLun(device.Lun));
  if (!r.ok()) return false;
  const DataBuffer& answer = *r.data;
  device.DeviceType = answer[kPeripheralByte] & 0x1F;
  device.DeviceName = FieldText(&answer[kVendorAt], kVendorLength) + " " +
                      FieldText(&answer[kProductAt], kProductLength) + " " +
                      FieldText(&answer[kRevisionAt], kRevisionLength);
  if (found) {
    found->inquiryOk = true;
    found->type = static_cast<std::uint8_t>(device.DeviceType);
    found->vendor = PaddedField(&answer[kVendorAt], kVendorLength);
    found->product = PaddedField(&answer[kProductAt], kProductLength);
    found->revision = PaddedField(&answer[kRevisionAt], kRevisionLength);
  }
  return true;
}

BusScanResult ScanBus(LineSink& log, const DeviceNoteSource& notes) {
  DeviceList.clear();
  BusScanResult result;

  const std::uint32_t info = GetASPI32SupportInfo();
  if (((info >> 8) & 0xFF) != SS_COMP) {
    log.Add("SCSI-Manager not available (perhaps not installed?)");
    return result;
  }
  result.managerReady = true;

  SRB_HAInquiry haInquiry;
  SRB_GDEVBlock devType;
  ClearBuffer(haInquiry.bytes, SRB_HAInquiry::kSize);
  ClearBuffer(devType.bytes, SRB_GDEVBlock::kSize);

  const unsigned adapterCount = info & 0xFF;
  for (unsigned ha = 0; ha < adapterCount; ++ha) {
    haInquiry[SRB_HAInquiry::SRB_Cmd] = SC_HA_INQUIRY;
    haInquiry[SRB_HAInquiry::SRB_HaId] = static_cast<std::uint8_t>(ha);
    haInquiry[SRB_HAInquiry::SRB_Flags] = 0;
    const std::uint8_t haStatus = SubmitAndWait(haInquiry);
    if (haStatus == SS_INVALID_HA) {
      log.Add(base::Format("ASPI Error at Hostadapter %d", {ha}));
      continue;
    }
    ScannedAdapter& adapter = result.adapters.emplace_back();
    adapter.number = static_cast<std::uint8_t>(ha);
    adapter.status = haStatus;
    adapter.identifier =
        PaddedField(&haInquiry[SRB_HAInquiry::HA_Identifier], SRB_HAInquiry::kIdentifierLen);
    adapter.scsiId = haInquiry[SRB_HAInquiry::HA_SCSI_ID];
    log.Add("Hostadapter " +
            FieldText(&haInquiry[SRB_HAInquiry::HA_Identifier], SRB_HAInquiry::kIdentifierLen) +
            base::Format(" AspiNum: %d, SCSI-ID: %d", {ha, haInquiry[SRB_HAInquiry::HA_SCSI_ID]}));

    for (unsigned target = 0; target <= 7; ++target) {
      devType[SRB_GDEVBlock::SRB_Cmd] = SC_GET_DEV_TYPE;
      devType[SRB_GDEVBlock::SRB_HaId] = static_cast<std::uint8_t>(ha);
      devType[SRB_GDEVBlock::SRB_Flags] = 0;
      devType[SRB_GDEVBlock::SRB_Target] = static_cast<std::uint8_t>(target);
      devType[SRB_GDEVBlock::SRB_Lun] = 0;
      if (SubmitAndWait(devType) != SS_COMP) continue;

      auto device = std::make_unique<DiskDevices>();
      device->HaId = static_cast<std::uint16_t>(ha);
      device->TargetId = static_cast<std::uint16_t>(target);
      device->Lun = 0;
      ScannedDevice& found = adapter.devices.emplace_back();
      found.target = static_cast<std::uint8_t>(target);
      if (!InquireDevice(*device, &found)) {
        log.Add("  Inquiry failed..??");
        if (notes) {
          const std::string note =
              notes(static_cast<std::uint8_t>(ha), static_cast<std::uint8_t>(target));
          if (!note.empty()) log.Add(note);
        }
        continue;
      }
      const std::string typeName =
          device->DeviceType < DeviceTypeNames.size() ? DeviceTypeNames[device->DeviceType] : "";
      log.Add(base::Format("   Device ID %d , Typ %d=", {target, device->DeviceType}) + typeName);
      log.Add("   Devicename: " + device->DeviceName);
      if (device->DeviceType == kCdRomDeviceType) DeviceList.push_back(std::move(device));
    }
    log.Add("");
  }
  return result;
}
