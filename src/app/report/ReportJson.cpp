#include "app/report/ReportJson.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "base/SysUtils.h"
#include "base/Text.h"
#include "media/Identification.h"
#include "media/Inspection.h"
#include "media/Measures.h"
#include "media/WindowModel.h"
#include "scsi/BusScan.h"

namespace {

using Json = nlohmann::ordered_json;

std::string Text(std::string_view latin1) {
  return base::Latin1ToUtf8(latin1);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  return base::HexText(bytes);
}

Json Lines(const std::vector<std::string>& lines) {
  Json a = Json::array();
  for (const std::string& line : lines) a.push_back(Text(line));
  return a;
}

Json Tenths(std::uint64_t tenths) {
  return static_cast<double>(tenths) / 10.0;
}

Json Space(std::uint32_t blocks, bool cd) {
  Json j = {{"blocks", blocks}, {"mb", Tenths(BlocksToTenthsOfMegabytes(blocks))}};
  if (cd) j["msf"] = BlocksToMsf(blocks);
  return j;
}

Json Scan(const ScanValue& scan) {
  Json adapters = Json::array();
  for (const ScannedAdapter& a : scan.scan.adapters) {
    if (a.status != SS_COMP) continue;
    Json devices = Json::array();
    for (const ScannedDevice& d : a.devices) {
      Json j = {{"target", d.target}, {"lun", d.lun}, {"inquiry_ok", d.inquiryOk}};
      if (d.inquiryOk) {
        j["type"] = d.type;
        j["type_name"] = d.type < DeviceTypeNames.size() ? DeviceTypeNames[d.type] : "";
        j["vendor"] = Text(d.vendor);
        j["product"] = Text(d.product);
        j["revision"] = Text(d.revision);
      }
      devices.push_back(j);
    }
    adapters.push_back({{"number", a.number},
                        {"identifier", Text(a.identifier)},
                        {"scsi_id", a.scsiId},
                        {"devices", devices}});
  }
  return {{"log", Lines(scan.log)}, {"adapters", adapters}};
}

Json Command(const RequestRecord& r) {
  Json j = {{"name", CommandName(r.opcode())},     {"cdb", Hex(r.cdb)},
            {"transfer_length", r.transferLength}, {"status", r.status},
            {"host_status", r.hostStatus},         {"target_status", r.targetStatus}};
  if (r.status == SS_COMP) {
    j["data"] = Hex(r.data);
  } else {
    j["sense"] = Hex(r.sense);
    j["sense_key"] = r.senseKey();
  }
  return j;
}

std::string MsfText(const Msf& t) {
  return base::Format("%.2d:%.2d:%.2d", {t.minute, t.second, t.frame});
}

Json OrNull(const auto& v) {
  return v ? Json(*v) : Json(nullptr);
}

Json SpaceOrNull(const std::optional<std::uint32_t>& blocks) {
  return blocks ? Space(*blocks, false) : Json(nullptr);
}

// The decoded values of the inspection.
void Values(Json& doc, const Inspection& run) {
  const MediaFamily family = run.family();
  const bool cd = family == MediaFamily::CD;
  const bool blocks = run.blockMedium();
  const std::uint32_t base = BaseSpeedTenths(family);
  // A profile the table does not know has no known single speed: its factors are null.
  const auto factor = [&](std::uint32_t kbps) {
    return family == MediaFamily::Other ? Json(nullptr) : Tenths(SpeedFactorTenths(kbps, base));
  };

  doc["medium"] = {{"profile", OrNull(run.currentProfile)},
                   {"name", run.currentProfile ? Json(MediumName(*run.currentProfile)) : Json()},
                   {"family", FamilyName(family)}};

  doc["disc_information"] = nullptr;
  if (const auto& dv = run.discInformation) {
    const DiscInformation::Indexed& x = dv->indexed;
    Json d = {{"rewritable", x.rewritable},
              {"status", x.status},
              {"sessions", x.sessions},
              {"last_session_state", x.lastSessionState},
              {"disc_type", cd ? Json(x.discType) : Json(nullptr)},
              {"disc_id", nullptr},
              {"bar_code", nullptr},
              {"opc_write_speed", nullptr}};
    const auto opc = [&](std::uint16_t kbps) {
      return Json{{"kbps", kbps}, {"factor", factor(kbps)}};
    };
    if (blocks) {
      // A block medium's fields exist only where their bytes arrived under the answer's length.
      d["rewritable"] = OrNull(dv->erasable);
      d["status"] = OrNull(dv->discStatus);
      d["sessions"] = OrNull(dv->sessions);
      d["last_session_state"] = OrNull(dv->lastSessionState);
      if (dv->discIdentification) d["disc_id"] = Hex(*dv->discIdentification);
      if (dv->barCode) d["bar_code"] = Hex(*dv->barCode);
      if (dv->opcWriteSpeed) d["opc_write_speed"] = opc(*dv->opcWriteSpeed);
    } else {
      if (x.discId) d["disc_id"] = Hex(*x.discId);
      if (x.barCode) d["bar_code"] = Hex(*x.barCode);
      if (x.opcWriteSpeed) d["opc_write_speed"] = opc(*x.opcWriteSpeed);
    }
    doc["disc_information"] = d;
  }

  doc["capacity"] = nullptr;
  if (blocks) {
    if (const std::optional<BlockSpace> s = run.blockSpace()) {
      Json lead = nullptr;
      if (const auto block = AsBlockAddress(run.discInformation->lastPossibleLeadOut))
        lead = {{"block", *block}};
      doc["capacity"] = {{"last_block_address", OrNull(run.lastBlockAddress)},
                         {"last_possible_lead_out", lead},
                         {"total", SpaceOrNull(s->totalBlocks)},
                         {"used", Space(s->usedBlocks, false)},
                         {"free", SpaceOrNull(s->freeBlocks)},
                         {"formatted", SpaceOrNull(run.formattedBlocks)}};
    }
  } else if (cd) {
    if (const std::optional<CapacityValues> c = run.capacity()) {
      // A complete disc has no place for a lead-out any more (the drive sends FFh).
      Json lead = nullptr;
      if (run.discInformation->indexed.status != 2)
        lead = {{"block", c->leadOutBlock},
                {"msf", MsfText(run.discInformation->indexed.lastPossibleLeadOutMsf)}};
      doc["capacity"] = {
          {"last_block_address", c->lastBlockAddress}, {"last_possible_lead_out", lead},
          {"total", Space(c->totalBlocks, true)},      {"used", Space(c->usedBlocks, true)},
          {"free", Space(c->freeBlocks, true)},        {"formatted", nullptr}};
    }
  }

  doc["atip"] = nullptr;
  if (run.atip && run.atip->indexed.valid) {
    const Atip::Indexed& a = run.atip->indexed;
    const auto power = [](bool valid, const std::array<std::uint8_t, 3>& v) {
      return Json{{"valid", valid}, {"bytes", Hex(v)}};
    };
    doc["atip"] = {{"rewritable", a.rewritable},
                   {"sub_type", a.subType},
                   {"sub_type_name", AtipSubTypeName(a.rewritable, a.subType)},
                   {"lead_in_start", MsfText(a.leadIn)},
                   {"manufacturer_code", a.manufacturerCode},
                   {"manufacturer", Text(a.manufacturer)},
                   {"media_type_code", a.mediaTypeCode},
                   {"strategy", a.longStrategy ? "long" : "short"},
                   {"target_writing_power", a.targetWritingPower},
                   {"last_possible_lead_out", MsfText(a.lastPossibleLeadOut)},
                   {"a1", power(a.a1Valid, a.a1)},
                   {"a2", power(a.a2Valid, a.a2)},
                   {"a3", power(a.a3Valid, a.a3)}};
  }

  doc["media_identification"] = nullptr;
  if (const auto& id = run.identification) {
    doc["media_identification"] = {{"profile", id->profile},
                                   {"media_type", id->mediaType},
                                   {"manufacturer_id", OrNull(id->manufacturerId)},
                                   {"media_type_id", OrNull(id->mediaTypeId)},
                                   {"product_revision", OrNull(id->productRevision)},
                                   {"layers", OrNull(id->layers)}};
  }

  doc["write_speeds"] = nullptr;
  if (run.writeSpeeds) {
    Json list = Json::array();
    for (const WriteSpeedDescriptor& s : *run.writeSpeeds)
      list.push_back({{"kbps", s.writeSpeed},
                      {"factor", factor(s.writeSpeed)},
                      {"read_kbps", s.readSpeed},
                      {"end_lba", s.endLba},
                      {"wrc", s.wrc},
                      {"rdd", s.rdd},
                      {"exact", s.exact},
                      {"mrw", s.mrw}});
    doc["write_speeds"] = {
        {"base_kbps", family == MediaFamily::Other ? Json(nullptr) : Tenths(base)},
        {"speeds", list}};
  }
}

// What one document says.
struct DocumentInput {
  bool inspected = false;  // an entry was pressed: the report and window are given
  int entry = 0;
  std::string entryText;
  const Inspection* inspection = nullptr;
  const WindowModel* window = nullptr;  // when inspected
  std::vector<std::string> errors;
  int status = 0;
};

Json Document(const ScanValue& scan, const DocumentInput& in) {
  Json doc;
  doc["version"] = kReportJsonVersion;
  doc["scan"] = Scan(scan);
  doc["drives"] = Lines(scan.drives);
  doc["inspected_drive"] = nullptr;
  doc["commands"] = Json::array();
  if (in.inspected) {
    Json drive = {{"entry", in.entry}, {"name", Text(in.entryText)}};
    if (const Inspection* inspection = in.inspection) {
      drive["adapter"] = inspection->haId;
      drive["target"] = inspection->targetId;
      doc["inspected_drive"] = drive;
      for (const RequestRecord& r : inspection->requests) doc["commands"].push_back(Command(r));
      Values(doc, *inspection);
    } else {
      doc["inspected_drive"] = drive;  // an entry without an address: no commands were sent
    }
  }
  if (!doc.contains("disc_information")) {
    doc["medium"] = nullptr;
    doc["disc_information"] = nullptr;
    doc["capacity"] = nullptr;
    doc["atip"] = nullptr;
    doc["media_identification"] = nullptr;
    doc["write_speeds"] = nullptr;
  }

  Json errorsJson = Json::array();
  for (const std::string& message : in.errors) errorsJson.push_back(Text(message));
  if (in.inspected) {
    const WindowModel& w = *in.window;
    Json report = Json::array();
    for (const std::string& line : w.report) report.push_back(Text(line));
    doc["report"] = report;
    doc["window"] = {{"label1", {{"text", Text(w.label1)}, {"enabled", w.label1Enabled}}},
                     {"groupbox1", Text(w.groupBox1)},
                     {"gauge1",
                      {{"percent", w.gauge1.PercentDone()},
                       {"max", w.gauge1.MaxValue()},
                       {"progress", w.gauge1.Progress()}}},
                     {"checkbox1", w.checkBox1}};
  } else {
    doc["report"] = nullptr;
    doc["window"] = nullptr;
  }
  doc["errors"] = errorsJson;
  doc["exit_status"] = in.status;
  return doc;
}

Json RunDocument(const ScanValue& scan, const DriveRun& run) {
  DocumentInput in;
  in.inspected = true;
  in.entry = run.entry;
  in.entryText = run.entryText;
  in.inspection = run.inspection ? &*run.inspection : nullptr;
  in.window = &run.window;
  in.errors = run.errors;
  in.status = run.status;
  return Document(scan, in);
}

}  // namespace

void PrintJsonDocument(std::ostream& out, const ReportValue& value, int status) {
  Json doc;
  if (value.runs.empty()) {
    DocumentInput in;
    in.errors = value.startErrors;
    in.status = status;
    doc = Document(value.scan, in);
  } else {
    doc = RunDocument(value.scan, value.runs.front());
  }
  out << doc.dump(2) << '\n';
}

void PrintJsonList(std::ostream& out, const ReportValue& value) {
  Json list = Json::array();
  for (const DriveRun& run : value.runs) list.push_back(RunDocument(value.scan, run));
  out << list.dump(2) << '\n';
}

void PrintJsonDisc(std::ostream& out, const ScanValue& scan, const DriveRun& run,
                   const std::string& time) {
  Json doc = RunDocument(scan, run);
  doc["inserted_at"] = time;
  out << doc.dump() << '\n';
}
