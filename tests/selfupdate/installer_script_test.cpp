#include <gtest/gtest.h>

#include <string>

#include "selfupdate/installer_script.h"

namespace kestrow::selfupdate {
namespace {

TEST(RenderInstallerCmd, SixLinesInCodePage866) {
    const std::string example =
        RenderInstallerCmd("C:\\Users\\player\\Launcher.exe", "D:\\Game\\Launcher.exe",
                           "C:\\Users\\player\\Installer.cmd");
    EXPECT_EQ(example,
              "@echo off\r\n"
              "Timeout /t 2 /nobreak >nul\r\n"
              "move /Y \"C:\\Users\\player\\Launcher.exe\" \"D:\\Game\\Launcher.exe\"\r\n"
              "Timeout /t 1 /nobreak >nul\r\n"
              "start \"\" \"D:\\Game\\Launcher.exe\"\r\n"
              "del \"C:\\Users\\player\\Installer.cmd\"\r\n");
    EXPECT_EQ(example.size(), 200u);

    // Cyrillic in code page 866 (И г р о к), a space kept inside the quotes,
    // and a character 866 lacks as its default "?".
    const std::string cyrillic = RenderInstallerCmd(
        "C:\\Users\\Игрок\\L.exe", "D:\\My Game €\\L.exe", "C:\\Users\\Игрок\\Installer.cmd");
    EXPECT_NE(cyrillic.find("move /Y \"C:\\Users\\\x88\xA3\xE0\xAE\xAA\\L.exe\" "
                            "\"D:\\My Game ?\\L.exe\"\r\n"),
              std::string::npos);
    EXPECT_NE(cyrillic.find("del \"C:\\Users\\\x88\xA3\xE0\xAE\xAA\\Installer.cmd\"\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kestrow::selfupdate
