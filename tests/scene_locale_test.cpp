#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/scene_reading.h"

namespace {

// A locale made for this process, removed again when the test ends.
class GeneratedLocales {
  public:
    GeneratedLocales()
        : Dir(std::filesystem::temp_directory_path() /
              ("scene_test_locales." + std::to_string(getpid()))) {}
    ~GeneratedLocales() {
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    GeneratedLocales(const GeneratedLocales&) = delete;
    GeneratedLocales& operator=(const GeneratedLocales&) = delete;

    // Builds de_DE.UTF-8 from the system's locale sources and lets setlocale find it.
    bool MakeGerman() {
        std::filesystem::create_directories(Dir);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + (Dir / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());  // warnings give a non-zero status, yet a locale
        if (!std::filesystem::exists(Dir / "de_DE.UTF-8")) return false;
        return setenv("LOCPATH", Dir.c_str(), 1) == 0;
    }

  private:
    std::filesystem::path Dir;
};

// Makes a decimal-comma locale current, generating it when the system lacks it.
bool SetDecimalCommaLocale(GeneratedLocales& generated) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return generated.MakeGerman() && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

TEST(SceneLocale, NumbersReadTheSameUnderADecimalCommaLocale) {
    GeneratedLocales generated;
    if (!SetDecimalCommaLocale(generated))
        GTEST_SKIP() << "no decimal-comma locale can be set or made";
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");
    ASSERT_EQ(std::strtod("0.5", nullptr), 0.0) << "the C library must read the locale's comma";
    const ObjectReading objects = ReadObjectText(
        "1\nobjekt = gula\nstred = (0.5 -2.25e1 1.5)\nfarba = (0,5 1 1)\nr = 12.75\n$\n");
    const LightReading lights = ReadLightText("1\nbod = (0.5 1.5 2.5)\nfarba = (0.25 1 1)\n$\n");
    std::setlocale(LC_ALL, "C");
    ASSERT_EQ(objects.Count, 1);
    ExpectVector(SphereAt(objects, 0).GetCenter(), 0.5, -22.5, 1.5);
    ExpectVector(SphereAt(objects, 0).GetColor(), 0, 255, 255);  // the comma ends the number
    EXPECT_EQ(SphereAt(objects, 0).GetRadius(), 12.75);
    ASSERT_EQ(lights.Count, 1);
    ExpectVector(lights.Entries[0].Position, 0.5, 1.5, 2.5);
    ExpectVector(lights.Entries[0].Color, 0.25, 1, 1);
}

}  // namespace
