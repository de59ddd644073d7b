#include "tavrinfile/velk_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "common/broken_assumption.h"
#include "tests/support/fixtures/captured_stdout.h"
#include "tests/support/fixtures/fake_clock.h"
#include "tests/support/fixtures/scoped_env.h"
#include "tests/support/sim_device/sim_backend.h"
#include "tests/support/fixtures/working_folder.h"

namespace {

using namespace testing_support;
using tavrinfile::VelkStatus;
using tavrinfile::VelkTask;

class VelkTaskTest : public testing::Test {
protected:
    WorkingFolder folder;
    ScopedEnv config_home{"XDG_CONFIG_HOME", (folder.path() / "config").string()};
    FakeClock clock;
    SimBackend backend{clock};

    std::string run(VelkTask& task, std::pair<bool, std::string>& result) {
        testing::internal::CaptureStdout();
        result = task.run(backend, clock);
        return captured_stdout();
    }
};

TEST_F(VelkTaskTest, OtherJobKindsDoNoDeviceWork) {
    for (const char* kind : {"WriteBin", "writebin ", "", "flash"}) {
        VelkTask task("COM3", "v1", kind);
        std::pair<bool, std::string> result;
        const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
        const std::string out = run(task, result);

        EXPECT_EQ(result, (std::pair<bool, std::string>{true, "执行异常！"})) << kind;
        EXPECT_EQ(task.status, VelkStatus::Failed);
        EXPECT_EQ(task.message, "执行异常！");
        EXPECT_FALSE(task.finish_time.has_value());
        const std::string begin = "dev:COM3,ver:v1,begin update:";
        ASSERT_EQ(out.rfind(begin, 0), 0u) << out;
        const long long seconds = std::stoll(out.substr(begin.size()));
        EXPECT_GE(seconds, before);
        EXPECT_LE(seconds, before + 5);
        EXPECT_NE(out.find("\nCOM3更新失败:Some(\"执行异常！\")\n"), std::string::npos) << out;
    }
}

TEST_F(VelkTaskTest, AbsentPortGivesTheConnectFailure) {
    VelkTask task("/dev/ttyGONE", "v1", "writebin");
    std::pair<bool, std::string> result;
    run(task, result);
    EXPECT_TRUE(result.first);
    EXPECT_EQ(result.second, "设备连接错误，请检查所选端口或设备连接状态：The serial port '/dev/ttyGONE' could not be found");
    EXPECT_EQ(task.status, VelkStatus::Failed);
}

TEST_F(VelkTaskTest, UnreadableConfigurationIsABrokenAssumption) {
    folder.write_file("config/burnkit/burnkit.toml", "[connection\n");
    VelkTask task("COM3", "v1", "writebin");
    testing::internal::CaptureStdout();
    EXPECT_THROW((void)task.run(backend, clock), common::BrokenAssumption);
    const std::string out = captured_stdout();
    EXPECT_EQ(out.find("更新"), std::string::npos) << out;
    EXPECT_EQ(task.status, VelkStatus::NotRun);
}

}  // namespace
