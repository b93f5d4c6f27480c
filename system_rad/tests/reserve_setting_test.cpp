#include <gtest/gtest.h>

#include <set>
#include <string>

#include "system_rad/CSystemRADConfig.h"
#include "system_rad/CSystemResourceReserveSetting.h"
#include "system_rad/tests/reserve_settings_text.h"
#include "test_support/TempDir.h"

namespace {

using system_rad_test::kSettingsFile;
using system_rad_test::settings_text;
using Setting = CSystemResourceReserveSetting;

// The process-wide instance, emptied, over a settings file of its own.
class ReserveSettingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_->set_system_resource_setting(SysResSettingInfo());
    settings_->set_disk_item_power_setting({});
    write_settings(settings_text(true, false, true, {{"/dev/sda1", true}, {"/dev/sdb1", false}}));
  }

  // Replaces the file and drops what the settings cache holds.
  void write_settings(const std::string& text) {
    dir_.write(kSettingsFile, text);
    CSystemRADConfig::instance()->init(nullptr);
  }

  std::set<std::string> devices_on() {
    std::set<std::string> ids;
    settings_->get_disk_power_on_items(ids);
    return ids;
  }

  test_support::TempDir dir_{true};
  Setting* settings_ = Setting::get_instance();
};

// One resource's switch: whether it is on (with the main switch), its own
// status, and its setter. Plain functions rather than pointers to members.
struct Switch {
  const char* name;
  bool (*is_on)(Setting&);
  bool (*status)(Setting&);
  void (*set)(Setting&, bool);
};
const Switch kSwitches[] = {
    {"cpu", [](Setting& s) { return s.is_cpu_reserve_power_on(); },
     [](Setting& s) { return s.cpu_reserve_power_status(); },
     [](Setting& s, bool on) { s.set_cpu_reserve_power(on); }},
    {"mem", [](Setting& s) { return s.is_mem_reserve_power_on(); },
     [](Setting& s) { return s.mem_reserve_power_status(); },
     [](Setting& s, bool on) { s.set_mem_reserve_power(on); }},
    {"netio", [](Setting& s) { return s.is_netio_reserve_power_on(); },
     [](Setting& s) { return s.netio_reserve_power_status(); },
     [](Setting& s, bool on) { s.set_netio_reserve_power(on); }},
    {"disk", [](Setting& s) { return s.is_disk_reserve_power_on(); },
     [](Setting& s) { return s.disk_reserve_power_status(); },
     [](Setting& s, bool on) { s.set_disk_reserve_power(on); }},
};

TEST_F(ReserveSettingTest, MainSwitchHidesEveryResourceSwitchButNotItsStatus) {
  for (const Switch& row : kSwitches) {
    SCOPED_TRACE(row.name);
    Setting& settings = *settings_;
    row.set(settings, true);
    settings.set_main_power(false);
    EXPECT_FALSE(row.is_on(settings));
    EXPECT_TRUE(row.status(settings));
    settings.set_main_power_on(true);
    EXPECT_TRUE(row.is_on(settings));
    row.set(settings, false);
    EXPECT_FALSE(row.is_on(settings));
    EXPECT_FALSE(row.status(settings));
  }
}

TEST_F(ReserveSettingTest, InitFillsTheSwitchesFromTheSettings) {
  ASSERT_TRUE(settings_->init(true));
  EXPECT_TRUE(settings_->is_main_power_on());
  EXPECT_TRUE(settings_->cpu_reserve_power_status());
  EXPECT_FALSE(settings_->mem_reserve_power_status());
  EXPECT_TRUE(settings_->netio_reserve_power_status());
  EXPECT_TRUE(settings_->disk_reserve_power_status());
  EXPECT_EQ(devices_on(), std::set<std::string>{"/dev/sda1"});

  // Without a device configured, or with none on, disk_power stays false.
  for (const auto& devices : {std::vector<std::pair<std::string, bool>>{},
                              std::vector<std::pair<std::string, bool>>{{"/dev/sdc1", false}}}) {
    SCOPED_TRACE(devices.size());
    settings_->set_disk_item_power_setting({});
    write_settings(settings_text(true, true, true, devices));
    ASSERT_TRUE(settings_->init(false));
    EXPECT_FALSE(settings_->disk_reserve_power_status());
    EXPECT_FALSE(settings_->is_main_power_on());
  }
}

TEST_F(ReserveSettingTest, DevicePowerFollowsTheKnownDevices) {
  ASSERT_TRUE(settings_->init(true));
  // Switching off the only device that is on leaves no disk to gather.
  settings_->set_disk_info_reserve_item_power("/dev/sda1", false);
  EXPECT_FALSE(settings_->disk_reserve_power_status());
  EXPECT_TRUE(devices_on().empty());
  // Any device switched on turns disks on again.
  settings_->set_disk_info_reserve_item_power("/dev/sdb1", true);
  EXPECT_TRUE(settings_->disk_reserve_power_status());
  EXPECT_EQ(devices_on(), std::set<std::string>{"/dev/sdb1"});

  // A device configured after init is not known: switching it changes no
  // device, and disk_power follows the devices already known.
  write_settings(settings_text(true, false, true,
                               {{"/dev/sda1", false}, {"/dev/sdb1", false}, {"/dev/new", true}}));
  settings_->set_disk_info_reserve_item_power("/dev/sdb1", false);
  EXPECT_FALSE(settings_->disk_reserve_power_status());
  settings_->set_disk_info_reserve_item_power("/dev/new", true);
  EXPECT_TRUE(devices_on().empty());
  EXPECT_FALSE(settings_->disk_reserve_power_status());
}

TEST_F(ReserveSettingTest, SwitchingADeviceWithNoneKnownRefillsThemFirst) {
  testing::internal::CaptureStdout();
  settings_->set_disk_info_reserve_item_power("/dev/sdb1", true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "unluckly\n");
  EXPECT_EQ(devices_on(), (std::set<std::string>{"/dev/sda1", "/dev/sdb1"}));
  EXPECT_TRUE(settings_->disk_reserve_power_status());
}

}  // namespace
