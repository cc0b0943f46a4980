// The virtual drive's view of the kernel, on a layout built in a temporary folder: the refusals
// before anything is created, and the names it gives configfs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "vdrive/Kernel.h"

namespace vdrive {
namespace {

namespace fs = std::filesystem;

class KernelLayout : public testing::Test {
 protected:
  void SetUp() override {
    root_ =
        fs::temp_directory_path() / ("vdrive-kernel-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sys" / "module");
    fs::create_directories(root_ / "dev");
  }
  void TearDown() override { fs::remove_all(root_); }
  Kernel Make() const {
    return Kernel(KernelRoots{root_ / "config", root_ / "sys", root_ / "dev"});
  }
  fs::path root_;
};

TEST_F(KernelLayout, RefusesWithOneReasonUntilConfigfsAndBothModulesAreThere) {
  // Nothing is prepared here (no modprobe, no mount): each missing piece is named in turn.
  EXPECT_NE(Make().Ready(false).find("configfs is not mounted"), std::string::npos);
  fs::create_directories(root_ / "config");
  EXPECT_NE(Make().Ready(false).find("target_core_user is not loaded"), std::string::npos);
  fs::create_directories(root_ / "sys" / "module" / "target_core_user");
  EXPECT_NE(Make().Ready(false).find("tcm_loop is not loaded"), std::string::npos);
  fs::create_directories(root_ / "sys" / "module" / "tcm_loop");
  EXPECT_NE(Make().Ready(false).find("no target subsystem"), std::string::npos);
  fs::create_directories(root_ / "config" / "target" / "core");
  EXPECT_EQ(Make().Ready(false), "");
  // Nothing was created on the way.
  EXPECT_FALSE(fs::exists(root_ / "config" / "target" / "loopback"));
}

TEST_F(KernelLayout, FindsItsUioDeviceByNameAndItsNodes) {
  const DriveNames names(12);
  EXPECT_EQ(names.hba, "user_12");
  EXPECT_EQ(names.device, "orvanta12");
  const std::regex naa("naa\\.5[0-9a-f]{15}");
  EXPECT_TRUE(std::regex_match(names.wwn, naa)) << names.wwn;
  EXPECT_TRUE(std::regex_match(names.nexus, naa)) << names.nexus;
  EXPECT_NE(names.wwn, DriveNames(13).wwn);
  EXPECT_NE(names.wwn, names.nexus);

  for (const auto& [uio, name] : {std::pair{"uio0", "tcm-user/3/other/orvanta/12"},
                                  std::pair{"uio1", "tcm-user/1/orvanta1/orvanta/1"},
                                  std::pair{"uio2", "tcm-user/12/orvanta12/orvanta/12"}}) {
    fs::create_directories(root_ / "sys" / "class" / "uio" / uio / "maps" / "map0");
    std::ofstream(root_ / "sys" / "class" / "uio" / uio / "name") << name << "\n";
    std::ofstream(root_ / "sys" / "class" / "uio" / uio / "maps" / "map0" / "size")
        << "0x40800000\n";
  }
  EXPECT_EQ(Make().FindUio(names), "uio2");
  EXPECT_EQ(Make().FindUio(DriveNames(5)), "");
  EXPECT_EQ(Make().MapSize("uio2"), 0x40800000u);

  const fs::path device = root_ / "sys" / "bus" / "scsi" / "devices" / "4:0:1:0";
  fs::create_directories(device / "block" / "sr1");
  EXPECT_FALSE(Make().Nodes("4:0:1:0", std::chrono::milliseconds(0)));  // no sg yet
  fs::create_directories(device / "scsi_generic" / "sg3");
  EXPECT_FALSE(Make().Nodes("4:0:1:0", std::chrono::milliseconds(0)));  // no nodes in /dev yet
  std::ofstream(root_ / "dev" / "sr1");
  std::ofstream(root_ / "dev" / "sg3");
  const auto nodes = Make().Nodes("4:0:1:0", std::chrono::milliseconds(0));
  ASSERT_TRUE(nodes);
  EXPECT_EQ(nodes->first, (root_ / "dev" / "sr1").string());
  EXPECT_EQ(nodes->second, (root_ / "dev" / "sg3").string());
}

}  // namespace
}  // namespace vdrive
