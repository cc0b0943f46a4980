// The inspection routines and the inspection sequence on the emulated bus: the commands that go
// out, the writes into the view, the failure lines, and which routines run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestBus.h"
#include "ViewWriteLog.h"
#include "base/SysUtils.h"
#include "media/DriveEntry.h"
#include "media/Inspection.h"
#include "media/ReportLines.h"
#include "media/Routines.h"
#include "media/ViewWrite.h"
#include "media/WindowModel.h"
#include "scsi/RequestLayer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Routine = bool (*)(InspectionView&, Inspection&, std::uint32_t, std::uint32_t);

InspectionOptions Opc(bool ticked) {
  InspectionOptions options;
  options.opc = ticked;
  return options;
}

constexpr std::uint8_t kReadCapacity = 0x25, kSetCdSpeed = 0xBB, kSendOpc = 0x54,
                       kReadDiscInfo = 0x51, kReadToc = 0x43, kGetConfiguration = 0x46;

// Fixed-format sense data with the given key, ASC and ASCQ.
Bytes Sense(std::uint8_t key, std::uint8_t asc = 0, std::uint8_t ascq = 0) {
  return {0x70, 0, key, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, asc, ascq, 0, 0, 0, 0};
}

// The answers of a recordable drive holding the disc of the worked examples.
const Bytes kCapacity = {0x00, 0x01, 0x90, 0x8F, 0x00, 0x00, 0x08, 0x00};  // 102543
Bytes DiscInfo() {
  Bytes b(42, 0);
  b[1] = 0x28, b[2] = 0x1D, b[3] = 1, b[4] = 1, b[5] = 2, b[6] = 2, b[7] = 0x80;
  b[12] = 0x12, b[13] = 0x34, b[14] = 0x56, b[15] = 0x78;
  b[21] = 79, b[22] = 59, b[23] = 74, b[33] = 1, b[34] = 0x10, b[35] = 0x8A;
  return b;
}
Bytes Atip() {
  Bytes b(28, 0);
  b[1] = 0x1A, b[4] = 0xC0, b[6] = 0xCC, b[8] = 97, b[9] = 34, b[10] = 24;
  b[12] = 79, b[13] = 59, b[14] = 74, b[16] = 0x15, b[17] = 0x5A, b[18] = 0xB0;
  return b;
}

// One drive at host adapter 1, target 3 (adapter 0 has none), every command answering.
class MediaRoutines : public testing::Test {
 protected:
  static constexpr std::uint32_t kHa = 1, kTarget = 3;

  void SetUp() override { Reset(); }
  // Every command of the drive answers again, LastBlockAddress is 0 and the view is empty.
  void Reset() {
    run_ = Inspection{};
    LastBlockAddress = 0;
    view_.Clear();
    bus_.adapters.resize(2);
    bus_.adapters[1].targets[kTarget].emplace();
    Answer(kReadCapacity, kCapacity);
    Answer(kSetCdSpeed, {});
    Answer(kSendOpc, {});
    Answer(kReadDiscInfo, DiscInfo());
    Answer(kReadToc, Atip());
  }

  aspi::EmulatedResponse& Response(std::uint8_t opcode) {
    aspi::EmulatedAnswers& answers = bus_.adapters[1].targets[kTarget]->commands[opcode];
    answers.resize(1);
    return answers[0];
  }
  void Answer(std::uint8_t opcode, Bytes data) {
    Response(opcode) = aspi::EmulatedResponse{};
    Response(opcode).data = std::move(data);
  }
  void Fail(std::uint8_t opcode, Bytes sense) {
    Response(opcode) = aspi::EmulatedResponse{};
    Response(opcode).status = SS_ERR;
    Response(opcode).sense = std::move(sense);
  }
  void Install() {
    bus_on_.reset();
    bus_on_.emplace(std::make_shared<aspi::EmulatedBackend>(bus_));
  }

  // The execute requests received, as their blocks.
  std::vector<Bytes> Sent() const { return bus_on_->ExecuteBlocks(); }
  std::vector<std::uint8_t> SentOpcodes() const { return bus_on_->Opcodes(); }

  aspi::EmulatedBus bus_;
  std::optional<testbus::ScopedBus> bus_on_;
  ViewWriteLog view_;
  Inspection run_;
};

struct RoutineCase {
  const char* name;
  Routine routine;
  const ScsiCommand& command;
};
const RoutineCase kRoutines[] = {
    {"ReadCapacity", ReadCapacity, commands::ReadCapacity},
    {"SetMaxSpeed", SetMaxSpeed, commands::SetCdSpeed},
    {"PerformOpc", PerformOpc, commands::SendOpcInformation},
    {"ReadDiscInfo", ReadDiscInfo, commands::ReadDiscInformation},
    {"ReadAtip", ReadAtip, commands::ReadTocPmaAtip},
};

TEST_F(MediaRoutines, EachRoutineSendsItsOneCommandToTheGivenDrive) {
  Install();
  for (const RoutineCase& c : kRoutines) {
    SCOPED_TRACE(c.name);
    const std::size_t before = Sent().size();
    EXPECT_TRUE(c.routine(view_, run_, kHa, kTarget));
    const std::vector<Bytes> sent = Sent();
    ASSERT_EQ(sent.size(), before + 1);
    const Bytes& block = sent.back();
    using E = SRB_ExecSCSICmd;
    EXPECT_EQ(block[E::SRB_HaId], kHa);
    EXPECT_EQ(block[E::SRB_Target], kTarget);
    EXPECT_EQ(block[E::SRB_Lun], 0);
    EXPECT_EQ(block[E::SRB_CDBLen], c.command.cdbLength);
    EXPECT_EQ(srb::Le32(block.data() + E::SRB_BufLen), c.command.transferLength);
    for (std::size_t i = 0; i < E::kCdbMax; ++i)
      EXPECT_EQ(block[E::CDBByte + i], c.command.cdb[i]) << "CDB byte " << i;
  }
}

TEST_F(MediaRoutines, NumbersAbove255AreRefusedBeforeSending) {
  Install();
  for (const RoutineCase& c : kRoutines) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(c.routine(view_, run_, 256, kTarget), base::ERangeError);
    EXPECT_THROW(c.routine(view_, run_, kHa, 256), base::ERangeError);
  }
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(view_.writes().empty());
}

TEST_F(MediaRoutines, SuccessfulPreparationWritesNothing) {
  Answer(kReadCapacity, {0x00, 0x05, 0x7E, 0x3F, 0x00, 0x00, 0x08, 0x00});
  Install();
  EXPECT_TRUE(ReadCapacity(view_, run_, kHa, kTarget));
  ASSERT_TRUE(run_.lastBlockAddress);
  EXPECT_EQ(LastBlockAddressOf(*run_.lastBlockAddress), 359999);
  EXPECT_EQ(LastBlockAddress, 0);  // the window's, written on its thread alone
  EXPECT_TRUE(SetMaxSpeed(view_, run_, kHa, kTarget));
  EXPECT_TRUE(PerformOpc(view_, run_, kHa, kTarget));
  EXPECT_TRUE(view_.writes().empty());
}

// READ CAPACITY and READ DISC INFORMATION name the sense key; a failure leaves everything else.
TEST_F(MediaRoutines, SenseKeyLinesOfCapacityAndDiscInformation) {
  struct Case {
    Bytes sense;
    const char* line;
  };
  const Case cases[] = {
      {Sense(0x02, 0x3A), "Drive not ready"},
      {Sense(0x05, 0x24), "Request can't perform"},
      {Sense(0x25, 0x24), "Request can't perform"},  // incorrect-length bit above the key
      {Sense(0x06, 0x28), "New Disk in Drive"},
      {Sense(0x03, 0x11), "Error"},
      {{}, "Error"},  // no sense data
  };
  for (const Case& c : cases) {
    for (const std::uint8_t opcode : {kReadCapacity, kReadDiscInfo}) {
      SCOPED_TRACE(std::string(c.line) + (opcode == kReadCapacity ? " capacity" : " disc info"));
      Reset();
      Fail(opcode, c.sense);
      Install();
      LastBlockAddress = 4242;
      const Routine routine = opcode == kReadCapacity ? ReadCapacity : ReadDiscInfo;
      EXPECT_FALSE(routine(view_, run_, kHa, kTarget));
      EXPECT_EQ(view_.writes(), ViewWrites{ViewWrite::Line(c.line)});
      EXPECT_FALSE(run_.lastBlockAddress);
      EXPECT_EQ(LastBlockAddress, 4242);
    }
  }
}

// SET CD SPEED, SEND OPC INFORMATION and ATIP have their own lines.
TEST_F(MediaRoutines, FailureLinesOfSpeedOpcAndAtip) {
  struct Case {
    Routine routine;
    std::uint8_t opcode;
    Bytes sense;
    ViewWrites expected;
  };
  const Case cases[] = {
      {SetMaxSpeed, kSetCdSpeed, Sense(0x05, 0x24), {ViewWrite::Line("Speed Set Error.")}},
      {SetMaxSpeed, kSetCdSpeed, {}, {ViewWrite::Line("Speed Set Error.")}},
      {PerformOpc, kSendOpc, Sense(0x03, 0x73), {ViewWrite::Line("OPC Not Possible")}},
      {PerformOpc, kSendOpc, Sense(0x05, 0x20), {ViewWrite::Line("OPC Not Possible")}},
      {ReadAtip, kReadToc, Sense(0x05, 0x24), {ViewWrite::Line("ATIP request can't perform")}},
      {ReadAtip, kReadToc, Sense(0x25, 0x24), {ViewWrite::Line("ATIP request can't perform")}},
      {ReadAtip, kReadToc, Sense(0x02, 0x3A), {}},
      {ReadAtip, kReadToc, Sense(0x06, 0x28), {}},
      {ReadAtip, kReadToc, {}, {}},
  };
  for (const Case& c : cases) {
    Reset();
    Fail(c.opcode, c.sense);
    Install();
    EXPECT_FALSE(c.routine(view_, run_, kHa, kTarget));
    EXPECT_EQ(view_.writes(), c.expected) << "opcode " << int(c.opcode);
  }
}

// After a refused ATIP request: GET CONFIGURATION and, for DVD and BD profiles, the structure that
// identifies the medium (and for some kinds one more). A CD profile, or a failed GET
// CONFIGURATION, adds nothing to the CD report; a refused structure leaves the media type.
TEST_F(MediaRoutines, RefusedAtipAsksProfileAndStructure) {
  constexpr std::uint8_t kGetConfig = 0x46, kReadStructure = 0xAD;
  const auto config = [](std::uint16_t profile) {
    return Bytes{0, 0, 0, 0x44, 0, 0, std::uint8_t(profile >> 8), std::uint8_t(profile)};
  };
  Bytes adip(260, 0);
  adip[0] = 0x01, adip[1] = 0x02, adip[4 + 2] = 0x20;  // 258 bytes follow; two layers
  for (int i = 0; i < 8; ++i) adip[4 + 19 + i] = "MCC 004 "[i];
  adip[4 + 27] = '0', adip[4 + 28] = '0', adip[4 + 29] = '4', adip[4 + 30] = 1;
  const ViewWrite refused = ViewWrite::Line("ATIP request can't perform");
  const ViewWrites plusLines = {refused,
                                ViewWrite::Line(""),
                                ViewWrite::Line("Media Information:"),
                                ViewWrite::Line("Media Type - DVD+R DL"),
                                ViewWrite::Line("Media Manufacturer ID - MCC 004"),
                                ViewWrite::Line("Media Type ID - 004"),
                                ViewWrite::Line("Product Revision - 1"),
                                ViewWrite::Line("Number of Layers - 2")};
  struct Case {
    const char* name;
    Bytes atipSense;
    std::optional<Bytes> configAnswer;  // none: GET CONFIGURATION fails
    bool structureFails;
    std::vector<std::uint8_t> sentAfterToc;
    ViewWrites expected;
    const ScsiCommand* structure;
  };
  const Case cases[] = {
      {"DVD+R DL",
       Sense(0x05, 0x24),
       config(0x2B),
       false,
       {kGetConfig, kReadStructure},
       plusLines,
       &commands::ReadDvdAdip},
      {"DVD-ROM",
       Sense(0x05, 0x24),
       config(0x10),
       false,
       {kGetConfig, kReadStructure},
       {refused, ViewWrite::Line(""), ViewWrite::Line("Media Information:"),
        ViewWrite::Line("Media Type - DVD-ROM"), ViewWrite::Line("Number of Layers - 2")},
       &commands::ReadDvdPhysical},
      {"CD-ROM profile", Sense(0x05, 0x24), config(0x08), false, {kGetConfig}, {refused}, nullptr},
      {"DVD-RAM profile",
       Sense(0x05, 0x24),
       config(0x12),
       false,
       {kGetConfig, 0x23},
       {refused, ViewWrite::Line(""), ViewWrite::Line("Media Information:"),
        ViewWrite::Line("Media Type - DVD-RAM")},
       nullptr},
      {"no GET CONFIGURATION",
       Sense(0x05, 0x20),
       std::nullopt,
       false,
       {kGetConfig},
       {refused},
       nullptr},
      {"structure refused",
       Sense(0x05, 0x24),
       config(0x41),
       true,
       {kGetConfig, kReadStructure},
       {refused, ViewWrite::Line(""), ViewWrite::Line("Media Information:"),
        ViewWrite::Line("Media Type - BD-R")},
       &commands::ReadBdDiscInfo},
      {"DVD-R structure",
       Sense(0x05, 0x24),
       config(0x11),
       true,
       {kGetConfig, kReadStructure},
       {refused, ViewWrite::Line(""), ViewWrite::Line("Media Information:"),
        ViewWrite::Line("Media Type - DVD-R")},
       &commands::ReadDvdPreRecorded},
      // Refused with another key: no line for the ATIP, but the medium is identified.
      {"not ready",
       Sense(0x02, 0x3A),
       config(0x2B),
       false,
       {kGetConfig, kReadStructure},
       ViewWrites(plusLines.begin() + 1, plusLines.end()),
       &commands::ReadDvdAdip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Fail(kReadToc, c.atipSense);
    if (c.configAnswer)
      Answer(kGetConfig, *c.configAnswer);
    else
      Fail(kGetConfig, Sense(0x05, 0x20));
    if (c.structureFails)
      Fail(kReadStructure, Sense(0x05, 0x30, 0x02));
    else
      Answer(kReadStructure, adip);
    Install();
    EXPECT_FALSE(ReadAtip(view_, run_, kHa, kTarget));
    EXPECT_EQ(view_.writes(), c.expected);
    std::vector<std::uint8_t> sent = SentOpcodes();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), kReadToc);
    EXPECT_EQ(std::vector<std::uint8_t>(sent.begin() + 1, sent.end()), c.sentAfterToc);
    if (c.structure) {
      using E = SRB_ExecSCSICmd;
      const Bytes block = Sent().back();
      EXPECT_EQ(block[E::SRB_CDBLen], 12);
      EXPECT_EQ(srb::Le32(block.data() + E::SRB_BufLen), c.structure->transferLength);
      for (std::size_t i = 0; i < 12; ++i)
        EXPECT_EQ(block[E::CDBByte + i], c.structure->cdb[i]) << "CDB byte " << i;
    }
  }
}

TEST_F(MediaRoutines, DiscInformationGaugeUsesTheLastCapacity) {
  Install();
  ASSERT_TRUE(ReadCapacity(view_, run_, kHa, kTarget));
  ASSERT_TRUE(ReadDiscInfo(view_, run_, kHa, kTarget));
  const ViewWrites& w = view_.writes();
  ASSERT_EQ(w.size(), 11u);
  EXPECT_EQ(w[3], ViewWrite::Gauge(359775, 102543));
  EXPECT_EQ(w[8], ViewWrite::Label1Caption("Reporting Maximum Possible Write Speed - 24X"));
  EXPECT_EQ(w[10], ViewWrite::Line("Disc Identification Code - 18.52.86.120"));
}

// A drive that returns only the header: the bytes it did not send read as 0, so the ATIP report
// stops after its empty line, and the disc information reads no sessions and a CD-ROM disc.
TEST_F(MediaRoutines, ShortAnswersReadAsZero) {
  Answer(kReadToc, {0x00, 0x02, 0x00, 0x00});
  Answer(kReadDiscInfo, {0x00, 0x20, 0x0E});
  Install();
  EXPECT_TRUE(ReadAtip(view_, run_, kHa, kTarget));
  EXPECT_EQ(view_.writes(), ViewWrites{ViewWrite::Line("")});
  view_.Clear();
  EXPECT_TRUE(ReadDiscInfo(view_, run_, kHa, kTarget));
  EXPECT_EQ(view_.ReportLines(),
            (std::vector<std::string>{
                "Disc Information:", "No Rewritable Disk", "Disk Complete (Last session is closed)",
                "Number of Sessions - 0", "Last Session Complete", "CD-DA or CD-ROM Disc"}));
}

// The inspection sequence ------------------------------------------------------------------

struct RunCase {
  const char* name;
  bool opcTicked;
  std::uint8_t failing;  // 0: every command succeeds
  std::vector<std::uint8_t> sent;
  bool result;
  const char* lastLine;
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class MediaRunInspection : public MediaRoutines, public testing::WithParamInterface<RunCase> {};

TEST_P(MediaRunInspection, RunsTheRoutinesUpToTheFirstFailure) {
  const RunCase& c = GetParam();
  if (c.failing != 0) Fail(c.failing, Sense(0x05, 0x24));
  Install();
  EXPECT_EQ(RunInspection(view_, kHa, kTarget, Opc(c.opcTicked)).reachedAtip(), c.result);
  EXPECT_EQ(SentOpcodes(), c.sent);
  ASSERT_FALSE(view_.ReportLines().empty());
  EXPECT_EQ(view_.ReportLines().back(), c.lastLine);
}

const char* const kLastAtipLine = "Recommended Erase/Write Power Ratio (Peo/Weo) - 3";

INSTANTIATE_TEST_SUITE_P(
    Cases, MediaRunInspection,
    testing::Values(
        RunCase{
            "CapacityFails", false, kReadCapacity, {kReadCapacity}, false, "Request can't perform"},
        RunCase{"CapacityFailsTicked",
                true,
                kReadCapacity,
                {kReadCapacity},
                false,
                "Request can't perform"},
        RunCase{"SpeedFails",
                true,
                kSetCdSpeed,
                {kReadCapacity, kSetCdSpeed},
                false,
                "Speed Set Error."},
        RunCase{"OpcFails",
                true,
                kSendOpc,
                {kReadCapacity, kSetCdSpeed, kSendOpc},
                false,
                "OPC Not Possible"},
        RunCase{"DiscInfoFails",
                false,
                kReadDiscInfo,
                {kReadCapacity, kReadDiscInfo},
                false,
                "Request can't perform"},
        RunCase{"DiscInfoFailsTicked",
                true,
                kReadDiscInfo,
                {kReadCapacity, kSetCdSpeed, kSendOpc, kReadDiscInfo},
                false,
                "Request can't perform"},
        RunCase{"AtipFails",
                false,
                kReadToc,
                // Refused with sense key 5: the profile is asked; this drive knows no GET
                // CONFIGURATION, so the report ends as before.
                {kReadCapacity, kReadDiscInfo, kReadToc, kGetConfiguration},
                true,
                "ATIP request can't perform"},
        RunCase{"AtipFailsTicked",
                true,
                kReadToc,
                {kReadCapacity, kSetCdSpeed, kSendOpc, kReadDiscInfo, kReadToc, kGetConfiguration},
                true,
                "ATIP request can't perform"},
        RunCase{
            "AllSucceed", false, 0, {kReadCapacity, kReadDiscInfo, kReadToc}, true, kLastAtipLine},
        RunCase{"AllSucceedTicked",
                true,
                0,
                {kReadCapacity, kSetCdSpeed, kSendOpc, kReadDiscInfo, kReadToc},
                true,
                kLastAtipLine}),
    [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// The speed setting and the calibration add nothing to the report when they succeed.
TEST_F(MediaRoutines, TickedAndUntickedRunsWriteTheSameReport) {
  Install();
  ASSERT_TRUE(RunInspection(view_, kHa, kTarget, Opc(false)).reachedAtip());
  const ViewWrites unticked = view_.writes();
  view_.Clear();
  ASSERT_TRUE(RunInspection(view_, kHa, kTarget, Opc(true)).reachedAtip());
  EXPECT_EQ(view_.writes(), unticked);
  EXPECT_EQ(unticked.size(), 22u);  // 11 writes of each report
}

// A lead-out before 0m 2s gives a negative gauge maximum: the gauge refuses it, the report ends
// after the disc status line and no ATIP request goes out.
TEST_F(MediaRoutines, GaugeRefusalEndsTheReport) {
  Bytes info = DiscInfo();
  info[21] = 0;
  info[22] = 1;
  Answer(kReadDiscInfo, info);
  Install();
  const Inspection run = RunInspection(view_, kHa, kTarget, Opc(false));
  EXPECT_EQ(run.end, InspectionEnd::ErrorBox);
  EXPECT_EQ(run.errorMessage, "Value must be between 1 and 2147483647");
  EXPECT_THROW(std::rethrow_exception(run.error), base::EInvalidOperation);
  EXPECT_TRUE(run.discInformation.has_value());
  EXPECT_FALSE(run.atip.has_value());
  EXPECT_EQ(view_.ReportLines(), (std::vector<std::string>{"Disc Information:", "Rewritable Disk",
                                                           "Disk Incomplete (Appendable)"}));
  EXPECT_EQ(view_.writes().size(), 3u);
  // The profile is asked first (this drive knows no GET CONFIGURATION): a CD, so the error box.
  EXPECT_EQ(SentOpcodes(),
            (std::vector<std::uint8_t>{kReadCapacity, kReadDiscInfo, kGetConfiguration}));
  // The value keeps the writes the view took, not the refused one; without a window the same
  // rule refuses at the same place.
  EXPECT_EQ(run.writes, view_.writes());
  const Inspection windowless = RunInspection(kHa, kTarget, Opc(false));
  EXPECT_EQ(windowless.end, InspectionEnd::ErrorBox);
  EXPECT_EQ(windowless.errorMessage, run.errorMessage);
  EXPECT_EQ(windowless.writes, run.writes);
}

// Every run keeps its writes in order, whether a window took them or not; the window model is
// their replay, and equals a model that took the writes itself.
TEST_F(MediaRoutines, TheWindowModelIsTheReplayOfTheKeptWrites) {
  Install();
  for (const bool opc : {false, true}) {
    SCOPED_TRACE(opc);
    view_.Clear();
    const Inspection run = RunInspection(view_, kHa, kTarget, Opc(opc));
    EXPECT_EQ(run.writes, view_.writes());
    EXPECT_EQ(RunInspection(kHa, kTarget, Opc(opc)).writes, run.writes);
    WindowModel direct(opc);
    RunInspection(direct, kHa, kTarget, Opc(opc));
    const WindowModel replayed = ReplayWrites(run.writes, opc);
    EXPECT_EQ(replayed.report, direct.report);
    EXPECT_EQ(replayed.label1, direct.label1);
    EXPECT_EQ(replayed.label1Enabled, direct.label1Enabled);
    EXPECT_EQ(replayed.groupBox1, direct.groupBox1);
    EXPECT_EQ(replayed.gauge1, direct.gauge1);
    EXPECT_EQ(replayed.checkBox1, direct.checkBox1);
    EXPECT_FALSE(replayed.report.empty());
  }
}

// The same lead-out on a DVD+RW (bytes 20-23 are a block address, here 0): no error box, the
// report and the identification are written, the gauge left alone since the total is unknown.
TEST_F(MediaRoutines, BlockMediumWithLeadOutZeroIsReported) {
  Bytes info = DiscInfo();
  info[20] = info[21] = info[22] = info[23] = 0;
  info[33] = 0;  // no OPC table
  Answer(kReadDiscInfo, info);
  Answer(kReadToc, {});
  Answer(kGetConfiguration, {0, 0, 0, 0x44, 0, 0, 0, 0x1A});
  Install();
  const Inspection run = RunInspection(view_, kHa, kTarget, Opc(false));
  EXPECT_EQ(run.end, InspectionEnd::Completed);
  EXPECT_EQ(
      view_.ReportLines(),
      (std::vector<std::string>{"Disc Information:", "Rewritable Disk",
                                "Disk Incomplete (Appendable)", "Number of Sessions - 1",
                                "Last Session Complete", "Disc Identification Code - 18.52.86.120",
                                "", "Media Information:", "Media Type - DVD+RW"}));
  for (const ViewWrite& w : view_.writes()) EXPECT_NE(w.kind, ViewWrite::Kind::SetGauge);
}

// The drive is held from before the first command to after the last, whatever ends the run;
// a drive that another program holds gets no command and the report one line.
class HoldingBus : public aspi::EmulatedBackend {
 public:
  using EmulatedBackend::EmulatedBackend;
  aspi::ClaimOutcome answer = aspi::ClaimOutcome::kGoAhead;
  std::vector<std::string> events;

  aspi::ClaimOutcome ClaimDevice(std::uint8_t ha, std::uint8_t target) override {
    events.push_back("claim " + std::to_string(ha) + ":" + std::to_string(target));
    return answer;
  }
  void ReleaseDevice(std::uint8_t ha, std::uint8_t target) override {
    events.push_back("release " + std::to_string(ha) + ":" + std::to_string(target));
  }
  aspi::ExecOutcome Execute(const aspi::Request& request) override {
    events.push_back(CommandName(request.opcode()));
    return EmulatedBackend::Execute(request);
  }
};

TEST_F(MediaRoutines, HoldsTheDriveForTheWholeInspection) {
  using Events = std::vector<std::string>;
  auto holding = std::make_shared<HoldingBus>(bus_);
  testbus::ScopedBus on(holding);
  EXPECT_TRUE(RunInspection(view_, kHa, kTarget, Opc(true)).reachedAtip());
  EXPECT_EQ(holding->events,
            (Events{"claim 1:3", "READ CAPACITY", "SET CD SPEED", "SEND OPC INFORMATION",
                    "READ DISC INFORMATION", "READ TOC/PMA/ATIP", "release 1:3"}));

  holding->events.clear();
  view_.Clear();
  holding->answer = aspi::ClaimOutcome::kInUse;
  EXPECT_FALSE(RunInspection(view_, kHa, kTarget, Opc(true)).reachedAtip());
  EXPECT_EQ(holding->events, (Events{"claim 1:3"}));
  EXPECT_EQ(view_.ReportLines(), (std::vector<std::string>{"Drive in use by another program"}));
  EXPECT_EQ(view_.writes().size(), 1u);
}

TEST_F(MediaRoutines, LetsTheDriveGoWhenTheGaugeRefuses) {
  Bytes info = DiscInfo();
  info[21] = 0;
  info[22] = 1;
  Answer(kReadDiscInfo, info);
  auto holding = std::make_shared<HoldingBus>(bus_);
  testbus::ScopedBus on(holding);
  const Inspection run = RunInspection(view_, kHa, kTarget, Opc(false));
  EXPECT_EQ(run.end, InspectionEnd::ErrorBox);
  EXPECT_THROW(std::rethrow_exception(run.error), base::EInvalidOperation);
  ASSERT_FALSE(holding->events.empty());
  EXPECT_EQ(holding->events.back(), "release 1:3");
}

// A bus whose drive is unplugged after `answered` commands: from then on every command ends with
// a selection timeout, and the manager says the drive is gone.
class UnpluggingBus : public aspi::EmulatedBackend {
 public:
  UnpluggingBus(const aspi::EmulatedBus& bus, int answered)
      : aspi::EmulatedBackend(bus), left_(answered) {}
  bool Immediate(const aspi::Request&) override { return false; }
  aspi::ExecOutcome Execute(const aspi::Request& request) override {
    if (left_-- > 0) return aspi::EmulatedBackend::Execute(request);
    gone_ = true;
    aspi::ExecOutcome o;
    o.status = SS_ERR;
    o.hostStatus = HASTAT_SEL_TO;
    return o;
  }
  bool DeviceGone(std::uint8_t, std::uint8_t) override { return gone_ && says_; }
  bool says_ = true;  // false: a drive that fails alike but is still there

 private:
  std::atomic<int> left_;
  std::atomic<bool> gone_{false};
};

// Unplugged after each command in turn: the routine's failure line, then the one line that says
// why; a drive that fails the same way but is still there gets no such line.
TEST_F(MediaRoutines, SaysSoWhenTheDriveIsUnpluggedDuringTheInspection) {
  const std::vector<std::string> failure[] = {
      {"Error"}, {"Speed Set Error."}, {"OPC Not Possible"}};
  for (int answered = 0; answered < 3; ++answered) {
    for (const bool gone : {true, false}) {
      SCOPED_TRACE(testing::Message() << answered << " answered, gone " << gone);
      auto bus = std::make_shared<UnpluggingBus>(bus_, answered);
      bus->says_ = gone;
      testbus::ScopedBus on(bus);
      view_.Clear();
      const Inspection run = RunInspection(view_, kHa, kTarget, Opc(true));
      std::vector<std::string> lines = view_.ReportLines();
      ASSERT_FALSE(lines.empty());
      if (gone) {
        EXPECT_EQ(run.end, InspectionEnd::DriveGone);
        EXPECT_EQ(lines.back(), kDriveGoneLine);
        lines.pop_back();
        ASSERT_FALSE(lines.empty());
      } else {
        EXPECT_NE(run.end, InspectionEnd::DriveGone);
      }
      EXPECT_FALSE(run.reachedAtip());
      EXPECT_EQ(run.writes, view_.writes());  // the drive-gone line included
      EXPECT_EQ(run.requests.size(), static_cast<std::size_t>(answered + 1));
      EXPECT_EQ(lines.back(), failure[answered].back());
    }
  }
}

// Drive list entries ---------------------------------------------------------------------

TEST(MediaParseDriveEntry, ReadsBothNumbersInFull) {
  struct Case {
    const char* entry;
    std::uint32_t ha, target;
  };
  const Case cases[] = {
      {" [3:5]  X", 3, 5},
      {" [12:3]  X", 12, 3},
      {" [255:7]  PLEXTOR CD-R   PX-W4012A1.07", 255, 7},
      {" [0:0]  ", 0, 0},
      {" [007:1]  Y", 7, 1},
      {" [4294967295:0]  Z", 4294967295u, 0},
  };
  for (const Case& c : cases) {
    const DriveAddress a = ParseDriveEntry(c.entry);
    EXPECT_EQ(a.haId, c.ha) << c.entry;
    EXPECT_EQ(a.targetId, c.target) << c.entry;
  }
}

TEST(MediaDriveEntry, WrittenEntriesReadBackAsTheirNumbers) {
  struct Case {
    std::uint16_t ha, target;
    const char* name;
    const char* entry;
  };
  const Case cases[] = {
      {0, 0, "PLEXTOR CD-R   PX-W4012A 1.07", " [0:0]  PLEXTOR CD-R   PX-W4012A 1.07"},
      {12, 3, "ACME Far 1", " [12:3]  ACME Far 1"},
      {65535, 65535, "", " [65535:65535]  "},
      {1, 2, "odd [9:9] name", " [1:2]  odd [9:9] name"},
  };
  for (const Case& c : cases) {
    DiskDevices device;
    device.HaId = c.ha;
    device.TargetId = c.target;
    device.DeviceName = c.name;
    const std::string entry = DriveListEntry(device);
    EXPECT_EQ(entry, c.entry);
    const DriveAddress back = ParseDriveEntry(entry);
    EXPECT_EQ(back.haId, c.ha) << entry;
    EXPECT_EQ(back.targetId, c.target) << entry;
  }
}

TEST(MediaParseDriveEntry, OtherFormsAreConversionErrors) {
  struct Case {
    const char* entry;
    const char* quoted;  // what the message names
  };
  const Case cases[] = {
      {"", ""},
      {" [a:1]  X", "a"},
      {" [1:]  X", ""},
      {" [:1]  X", ""},
      {" [1:x]  X", "x"},
      {" [-1:2]  X", "-1"},
      {" [+1:2]  X", "+1"},
      {" [ 1:2]  X", " 1"},
      {" [1: 2]  X", " 2"},
      {" [4294967296:1]  X", "4294967296"},
      {" [1:99999999999999999999]  X", "99999999999999999999"},
      {"[1:2]  X", "[1:2]  X"},
      {" [1-2]  X", " [1-2]  X"},
      {" [1:2", " [1:2"},
  };
  for (const Case& c : cases) {
    try {
      ParseDriveEntry(c.entry);
      ADD_FAILURE() << "accepted \"" << c.entry << "\"";
    } catch (const base::EConvertError& e) {
      EXPECT_EQ(std::string(e.what()),
                "'" + std::string(c.quoted) + "' is not a valid integer value")
          << c.entry;
    }
  }
}

// A closed DVD+R's disc information cut after byte 3: the lines of the bytes that came and no
// sessions line; the space is READ CAPACITY's, as the disc is complete.
TEST_F(MediaRoutines, ShortDiscInformationOfABlockMediumGivesOnlyWhatArrived) {
  Answer(kReadDiscInfo, {0x00, 0x20, 0x0E, 0x01});
  Fail(kReadToc, Sense(0x05, 0x24));
  Answer(kGetConfiguration, {0, 0, 0, 0x44, 0, 0, 0, 0x1B});
  Fail(0xAD, Sense(0x05, 0x24));
  Install();
  ASSERT_TRUE(RunInspection(view_, kHa, kTarget, Opc(false)).reachedAtip());
  EXPECT_EQ(view_.ReportLines(),
            (std::vector<std::string>{
                "Disc Information:", "No Rewritable Disk", "Disk Complete (Last session is closed)",
                "Last Session Complete", "ATIP request can't perform", "",
                "Media Information:", "Media Type - DVD+R", "Capacity - 210.0 MB (102544 blocks)",
                "Free Space - 0.0 MB (0 blocks)"}));
}

// Short, empty, over-long and refused structure answers for each identification source and GET
// PERFORMANCE: a field that did not arrive has no line and no value, never an empty one or 0.
TEST_F(MediaRoutines, StructureAnswersGiveOnlyWhatArrived) {
  constexpr std::uint8_t kGetConfig = 0x46, kReadStructure = 0xAD, kFormats = 0x23;
  const auto config = [](std::uint8_t profile) { return Bytes{0, 0, 0, 0x44, 0, 0, 0, profile}; };
  // ADIP of a DVD+R: MCC 004 revision 1, one layer.
  Bytes adip(36, 0);
  adip[0] = 0x01, adip[1] = 0x02, adip[4] = 0xA1, adip[6] = 0x01;
  for (std::size_t i = 0; i < 3; ++i) adip[23 + i] = static_cast<std::uint8_t>("MCC"[i]);
  for (std::size_t i = 0; i < 3; ++i) adip[31 + i] = static_cast<std::uint8_t>("004"[i]);
  adip[34] = 1;
  // A BD-R DI unit: BDR, one layer, VERBAT IMe revision 0.
  Bytes di(116, 0);
  di[0] = 0x00, di[1] = 0x72, di[4] = 'D', di[5] = 'I', di[12] = 'B', di[13] = 'D', di[14] = 'R';
  di[16] = 0x10;
  for (std::size_t i = 0; i < 6; ++i) di[104 + i] = static_cast<std::uint8_t>("VERBAT"[i]);
  for (std::size_t i = 0; i < 3; ++i) di[110 + i] = static_cast<std::uint8_t>("IMe"[i]);
  const auto first = [](const Bytes& b, std::size_t n) { return Bytes(b.begin(), b.begin() + n); };
  const auto longer = [](Bytes b) {
    b.resize(b.size() + 20, 0x5A);
    return b;
  };
  Bytes otherUnit = di;
  otherUnit[14] = 'X';  // no BDR/BDW/BDO: the unit is not used
  struct Case {
    const char* name;
    std::uint8_t profile;
    std::optional<Bytes> structure;  // none: refused
    std::vector<std::string> idLines;
  };
  const std::vector<std::string> plus = {"Media Manufacturer ID - MCC", "Media Type ID - 004",
                                         "Product Revision - 1", "Number of Layers - 1"};
  const std::vector<std::string> bd = {"Media Manufacturer ID - VERBAT", "Media Type ID - IMe",
                                       "Product Revision - 0", "Number of Layers - 1"};
  const Case cases[] = {
      {"ADIP whole", 0x1B, adip, plus},
      {"ADIP over-long", 0x1B, longer(adip), plus},
      // The physical format asked instead holds its layers in its first 10 bytes.
      {"ADIP of 10 bytes", 0x1B, first(adip, 10), {"Number of Layers - 1"}},
      {"ADIP empty", 0x1B, Bytes{}, {}},
      {"ADIP refused", 0x1B, std::nullopt, {}},
      {"ADIP cut before the revision",
       0x1B,
       first(adip, 34),
       {"Media Manufacturer ID - MCC", "Media Type ID - 004", "Number of Layers - 1"}},
      {"BD DI whole", 0x41, di, bd},
      {"BD DI over-long", 0x41, longer(di), bd},
      {"BD DI of 40 bytes", 0x41, first(di, 40), {"Number of Layers - 1"}},
      {"BD DI empty", 0x41, Bytes{}, {}},
      {"BD DI refused", 0x41, std::nullopt, {}},
      {"BD DI of another disc type", 0x41, otherUnit, {}},
      {"pre-recorded empty", 0x11, Bytes{}, {}},
      {"pre-recorded of 10 bytes", 0x11, Bytes{0x00, 0x2A, 0, 0, 1, 0, 0, 0, 0, 0}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Fail(kReadToc, Sense(0x05, 0x24));
    Answer(kGetConfig, config(c.profile));
    if (c.structure)
      Answer(kReadStructure, *c.structure);
    else
      Fail(kReadStructure, Sense(0x05, 0x24));
    Fail(kFormats, Sense(0x05, 0x20));
    Install();
    EXPECT_TRUE(ReadMediaIdentification(view_, run_, kHa, kTarget));
    std::vector<std::string> lines = view_.ReportLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("Media Type - ", 0), 0u);
    lines.erase(lines.begin(), lines.begin() + 3);
    EXPECT_EQ(lines, c.idLines);
    for (const std::string& line : lines) EXPECT_NE(line.back(), ' ') << line;
  }

  // GET PERFORMANCE: whole descriptors under the header and the bytes received, 0 kB/s dropped,
  // a length that is not 4 plus a multiple of 16 refused.
  const auto performance = [](std::uint32_t length, std::vector<std::uint32_t> speeds) {
    Bytes b = {static_cast<std::uint8_t>(length >> 24),
               static_cast<std::uint8_t>(length >> 16),
               static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length),
               0,
               0,
               0,
               0};
    for (const std::uint32_t s : speeds) {
      Bytes d(16, 0);
      d[0] = 0x02;  // exact
      d[12] = static_cast<std::uint8_t>(s >> 24), d[13] = static_cast<std::uint8_t>(s >> 16);
      d[14] = static_cast<std::uint8_t>(s >> 8), d[15] = static_cast<std::uint8_t>(s);
      b.insert(b.end(), d.begin(), d.end());
    }
    return b;
  };
  struct SpeedCase {
    const char* name;
    std::optional<Bytes> answer;
    std::optional<std::vector<std::uint32_t>> speeds;
  };
  const SpeedCase speedCases[] = {
      {"whole", performance(36, {22160, 11080}), std::vector<std::uint32_t>{22160, 11080}},
      {"header says more than arrived", performance(68, {22160}),
       std::vector<std::uint32_t>{22160}},
      {"a 0 kB/s entry", performance(36, {0, 5540}), std::vector<std::uint32_t>{5540}},
      {"length not 4 + 16n", performance(30, {22160}), std::nullopt},
      {"header only", performance(4, {}), std::vector<std::uint32_t>{}},
      {"empty", Bytes{}, std::nullopt},
      {"refused", std::nullopt, std::nullopt},
  };
  for (const SpeedCase& c : speedCases) {
    SCOPED_TRACE(c.name);
    Reset();
    if (c.answer)
      Answer(0xAC, *c.answer);
    else
      Fail(0xAC, Sense(0x05, 0x20));
    Install();
    ReadWriteSpeeds(run_, kHa, kTarget);
    ASSERT_EQ(run_.writeSpeeds.has_value(), c.speeds.has_value());
    if (!c.speeds) continue;
    std::vector<std::uint32_t> got;
    for (const auto& d : *run_.writeSpeeds) {
      got.push_back(d.writeSpeed);
      EXPECT_TRUE(d.exact);
    }
    EXPECT_EQ(got, *c.speeds);
  }
}

}  // namespace
