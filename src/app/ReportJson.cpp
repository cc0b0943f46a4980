#include "app/ReportJson.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>

#include "base/Text.h"
#include "media/Decoders.h"
#include "media/DriveEntry.h"
#include "media/Identification.h"
#include "media/Inspection.h"
#include "media/Routines.h"
#include "media/Values.h"
#include "scsi/RequestLayer.h"

namespace {

using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

std::string Text(std::string_view latin1) {
  return base::Latin1ToUtf8(latin1);
}

// ISO-8859-1 bytes of a fixed field with the blanks and NULs that pad it removed from its end.
std::string Field(const Bytes& bytes, std::size_t first, std::size_t count) {
  std::string text;
  for (std::size_t i = first; i < first + count && i < bytes.size(); ++i)
    text += static_cast<char>(bytes[i]);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return Text(text);
}

std::string Hex(std::span<const std::uint8_t> bytes) {
  return base::HexText(bytes);
}

Json Lines(const vcl::TStrings& lines) {
  Json a = Json::array();
  for (int i = 0; i < lines.Count(); ++i) a.push_back(Text(lines[i]));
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

Json Scan(const TForm1& form, const std::vector<RequestRecord>& scan) {
  Json adapters = Json::array();
  for (const RequestRecord& r : scan) {
    if (r.kind == RequestRecord::Kind::AdapterInquiry) {
      if (r.status != SS_COMP) continue;
      const Bytes id(r.adapterIdentifier.begin(), r.adapterIdentifier.end());
      adapters.push_back({{"number", r.haId},
                          {"identifier", Field(id, 0, id.size())},
                          {"scsi_id", r.adapterScsiId},
                          {"devices", Json::array()}});
    } else if (r.kind == RequestRecord::Kind::Execute && !r.cdb.empty() && r.cdb[0] == 0x12) {
      for (Json& a : adapters) {
        if (a["number"] != r.haId) continue;
        Json d = {{"target", r.targetId}, {"lun", r.lun}, {"inquiry_ok", r.status == SS_COMP}};
        if (r.status == SS_COMP) {
          const unsigned type = r.data.empty() ? 0 : r.data[0] & 0x1F;
          d["type"] = type;
          d["type_name"] = type < DeviceTypeNames.size() ? DeviceTypeNames[type] : "";
          d["vendor"] = Field(r.data, 8, 8);
          d["product"] = Field(r.data, 16, 16);
          d["revision"] = Field(r.data, 32, 4);
        }
        a["devices"].push_back(d);
      }
    }
  }
  return {{"log", Lines(form.Memo->Lines)}, {"adapters", adapters}};
}

Json Command(const RequestRecord& r) {
  Json j = {{"name", CommandName(r.cdb.empty() ? 0 : r.cdb[0])},
            {"cdb", Hex(r.cdb)},
            {"transfer_length", r.transferLength},
            {"status", r.status},
            {"host_status", r.hostStatus},
            {"target_status", r.targetStatus}};
  if (r.status == SS_COMP) {
    j["data"] = Hex(r.data);
  } else {
    j["sense"] = Hex(r.sense);
    j["sense_key"] = r.sense.size() > kSenseKeyByte ? r.sense[kSenseKeyByte] & 0x0F : 0;
  }
  return j;
}

const RequestRecord* LastAnswer(const std::vector<const RequestRecord*>& sent,
                                std::uint8_t opcode) {
  const RequestRecord* found = nullptr;
  for (const RequestRecord* r : sent)
    if (r->cdb.size() > 0 && r->cdb[0] == opcode && r->status == SS_COMP) found = r;
  return found;
}

// The decoded values of every answer the inspection got.
void Values(Json& doc, const std::vector<const RequestRecord*>& sent) {
  std::optional<std::uint16_t> profile;
  if (const RequestRecord* r = LastAnswer(sent, 0x46)) profile = DecodeCurrentProfile(r->data);
  const bool cd = !profile || DvdBdProfileName(*profile).empty();

  const RequestRecord* disc = LastAnswer(sent, 0x51);
  std::optional<DiscInformationValues> dv;
  if (disc) {
    dv = DecodeDiscInformationValues(disc->data);
    Json d = {{"rewritable", dv->rewritable}, {"status", dv->status},
              {"sessions", dv->sessions},     {"last_session_state", dv->lastSessionState},
              {"disc_type", dv->discType},    {"disc_id", nullptr},
              {"bar_code", nullptr},          {"opc_write_speed", nullptr}};
    if (dv->discId) d["disc_id"] = Hex(*dv->discId);
    if (dv->barCode) d["bar_code"] = Hex(*dv->barCode);
    if (dv->opcWriteSpeed)
      d["opc_write_speed"] = {{"kbps", *dv->opcWriteSpeed},
                              {"factor", WriteSpeedFactor(*dv->opcWriteSpeed)}};
    doc["disc_information"] = d;
  } else {
    doc["disc_information"] = nullptr;
  }

  const RequestRecord* capacity = LastAnswer(sent, 0x25);
  if (capacity && dv) {
    const CapacityValues c = DecodeCapacity(capacity->data, *dv, cd);
    // A complete disc has no place for a lead-out any more (the drive sends FFh).
    Json lead = nullptr;
    if (dv->status != 2) {
      lead = {{"block", c.leadOutBlock}};
      if (cd) {
        const auto& l = dv->lastPossibleLeadOut;
        lead["msf"] = base::Format("%.2d:%.2d:%.2d", {l[1], l[2], l[3]});
      }
    }
    doc["capacity"] = {{"last_block_address", c.lastBlockAddress},
                       {"last_possible_lead_out", lead},
                       {"total", Space(c.totalBlocks, cd)},
                       {"used", Space(c.usedBlocks, cd)},
                       {"free", Space(c.freeBlocks, cd)}};
  } else {
    doc["capacity"] = nullptr;
  }

  const RequestRecord* atip = LastAnswer(sent, 0x43);
  if (atip && DecodeAtipValues(atip->data).valid) {
    const AtipValues a = DecodeAtipValues(atip->data);
    const auto power = [](bool valid, const std::array<std::uint8_t, 3>& v) {
      return Json{{"valid", valid}, {"bytes", Hex(v)}};
    };
    doc["atip"] = {
        {"rewritable", a.rewritable},
        {"sub_type", a.subType},
        {"sub_type_name", AtipSubTypeName(a.rewritable, a.subType)},
        {"lead_in_start",
         base::Format("%.2d:%.2d:%.2d", {a.leadInMinute, a.leadInSecond, a.leadInFrame})},
        {"manufacturer_code", a.manufacturerCode},
        {"manufacturer", Text(a.manufacturer)},
        {"media_type_code", a.mediaTypeCode},
        {"strategy", a.longStrategy ? "long" : "short"},
        {"target_writing_power", a.targetWritingPower},
        {"last_possible_lead_out",
         base::Format("%.2d:%.2d:%.2d", {a.leadOutMinute, a.leadOutSecond, a.leadOutFrame})},
        {"a1", power(a.a1Valid, a.a1)},
        {"a2", power(a.a2Valid, a.a2)},
        {"a3", power(a.a3Valid, a.a3)}};
  } else {
    doc["atip"] = nullptr;
  }

  doc["media_identification"] = nullptr;
  if (profile && MediaIdSourceOf(*profile) != MediaIdSource::None) {
    std::optional<MediaIdentification> id;
    const RequestRecord* structure = LastAnswer(sent, 0xAD);
    switch (MediaIdSourceOf(*profile)) {
      case MediaIdSource::ProfileOnly:
        id = ProfileIdentification(*profile);
        break;
      case MediaIdSource::DvdPreRecorded:
        if (structure) id = DecodeDvdPreRecorded(*profile, structure->data);
        break;
      case MediaIdSource::DvdAdip:
        if (structure) id = DecodeDvdAdip(*profile, structure->data);
        break;
      case MediaIdSource::BdDiscInformation:
        if (structure) id = DecodeBdDiscInformation(*profile, structure->data);
        break;
      case MediaIdSource::None:
        break;
    }
    if (id) {
      const auto orNull = [](const auto& v) { return v ? Json(*v) : Json(nullptr); };
      doc["media_identification"] = {{"profile", id->profile},
                                     {"media_type", id->mediaType},
                                     {"manufacturer_id", orNull(id->manufacturerId)},
                                     {"media_type_id", orNull(id->mediaTypeId)},
                                     {"product_revision", orNull(id->productRevision)}};
    }
  }
}

}  // namespace

RequestLog::RequestLog() {
  SetRequestObserver([this](const RequestRecord& r) { records.push_back(r); });
}

RequestLog::~RequestLog() {
  SetRequestObserver({});
}

int PrintJsonReport(TForm1& form, const Options& options, ErrorBoxCapture& errors,
                    const RequestLog& log, std::ostream& out, std::ostream& err) {
  const std::vector<RequestRecord> scan = log.records;
  const ReportRun run = RunReport(form, options, errors, err);

  Json doc;
  doc["version"] = kReportJsonVersion;
  doc["scan"] = Scan(form, scan);
  doc["drives"] = Lines(form.ComboBox1->Items);
  doc["inspected_drive"] = nullptr;
  doc["commands"] = Json::array();
  std::optional<std::uint16_t> profile;
  if (run.stage == ReportRun::Stage::Inspected) {
    const std::string entry = form.ComboBox1->Items[options.drive];
    Json drive = {{"entry", options.drive}, {"name", Text(entry)}};
    try {
      const DriveAddress address = ParseDriveEntry(entry);
      drive["adapter"] = address.haId;
      drive["target"] = address.targetId;
      doc["inspected_drive"] = drive;
      // Only this mode asks: the text mode and the window send what they always sent. The drive
      // is held for it as for the inspection; a drive another program holds is not asked.
      std::optional<std::vector<WriteSpeed>> speeds;
      if (const DriveHold hold(address.haId, address.targetId); !hold.inUseByAnother())
        speeds = ReadWriteSpeeds(address.haId, address.targetId);
      std::vector<const RequestRecord*> sent;
      for (std::size_t i = scan.size(); i < log.records.size(); ++i)
        if (log.records[i].kind == RequestRecord::Kind::Execute) sent.push_back(&log.records[i]);
      for (const RequestRecord* r : sent) doc["commands"].push_back(Command(*r));
      Values(doc, sent);
      if (const RequestRecord* r = LastAnswer(sent, 0x46)) profile = DecodeCurrentProfile(r->data);
      if (speeds) {
        const std::uint32_t base = BaseSpeedTenths(profile.value_or(0));
        Json list = Json::array();
        for (const WriteSpeed& s : *speeds)
          list.push_back({{"kbps", s.writeSpeed},
                          {"factor", Tenths(SpeedFactorTenths(s.writeSpeed, base))},
                          {"read_kbps", s.readSpeed},
                          {"end_lba", s.endLba}});
        doc["write_speeds"] = {{"base_kbps", Tenths(base)}, {"speeds", list}};
      }
    } catch (const std::exception&) {
      doc["inspected_drive"] = drive;  // an entry without an address: no commands were sent
    }
  }
  if (!doc.contains("disc_information")) {
    doc["disc_information"] = nullptr;
    doc["capacity"] = nullptr;
    doc["atip"] = nullptr;
    doc["media_identification"] = nullptr;
  }

  Json errorsJson = Json::array();
  const std::size_t from = run.stage == ReportRun::Stage::FormCreateFailed ? 0 : run.errorsFrom;
  if (run.stage != ReportRun::Stage::NoEntry)
    for (std::size_t i = from; i < errors.messages.size(); ++i)
      errorsJson.push_back(Text(errors.messages[i]));
  if (run.stage == ReportRun::Stage::Inspected) {
    doc["report"] = Lines(form.Memo1->Lines);
    const vcl::TGauge& gauge = *form.Gauge1;
    doc["window"] = {
        {"label1", {{"text", Text(form.Label1->Caption())}, {"enabled", form.Label1->Enabled()}}},
        {"groupbox1", Text(form.GroupBox1->Caption())},
        {"gauge1",
         {{"percent", gauge.PercentDone()},
          {"max", gauge.MaxValue()},
          {"progress", gauge.Progress()}}},
        {"checkbox1", form.CheckBox1->Checked()}};
  } else {
    doc["report"] = nullptr;
    doc["window"] = nullptr;
  }
  doc["errors"] = errorsJson;
  doc["exit_status"] = run.status;
  out << doc.dump(2) << '\n';
  return run.status;
}
