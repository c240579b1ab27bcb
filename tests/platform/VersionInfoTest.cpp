#include "VersionInfo.h"
#include "Exceptions.h"
#include "StringUtility.h"
#include "TestEnv.h"

#include <QByteArray>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace VersionInfo;

namespace {

QByteArray Block(std::initializer_list<const char*> texts)
{
    QByteArray block;
    for (const char* text : texts)
        block.append(text).append('\0');
    return block;
}

// A small 64-bit ELF file: the header, a section-name table and one section with the given name
// and contents. SizeOverride stretches the section's recorded size past what the file holds.
QByteArray ElfWithSection(const QByteArray& name, const QByteArray& contents, quint64 sizeOverride = 0)
{
    const QByteArray names = QByteArray(1, '\0') + name + '\0' + ".shstrtab" + '\0';
    const quint64 namesOffset = sizeof(Elf64_Ehdr);
    const quint64 dataOffset = namesOffset + names.size();
    const quint64 headersOffset = dataOffset + contents.size();

    Elf64_Ehdr header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = ELFCLASS64;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_EXEC;
    header.e_machine = EM_X86_64;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(Elf64_Ehdr);
    header.e_shoff = headersOffset;
    header.e_shentsize = sizeof(Elf64_Shdr);
    header.e_shnum = 3;
    header.e_shstrndx = 2;

    Elf64_Shdr sections[3]{};
    sections[1].sh_name = 1;
    sections[1].sh_type = SHT_PROGBITS;
    sections[1].sh_offset = dataOffset;
    sections[1].sh_size = sizeOverride ? sizeOverride : static_cast<quint64>(contents.size());
    sections[2].sh_name = static_cast<Elf64_Word>(1 + name.size() + 1);
    sections[2].sh_type = SHT_STRTAB;
    sections[2].sh_offset = namesOffset;
    sections[2].sh_size = static_cast<quint64>(names.size());

    QByteArray file(reinterpret_cast<const char*>(&header), sizeof(header));
    file += names;
    file += contents;
    file.append(reinterpret_cast<const char*>(sections), sizeof(sections));
    return file;
}

class VersionInfoTest : public TempHomeTest
{
protected:
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = TempPath(name);
        WriteFileBytes(path, bytes);
        return path;
    }
};

} // namespace

TEST_F(VersionInfoTest, ReadsTheBlockOfItsOwnSection)
{
    const QByteArray block =
        Block({"\\VarFileInfo\\Translation", "041104B0", "\\StringFileInfo\\041104B0\\FileVersion", "2.3.4",
               "\\StringFileInfo\\041104B0\\Comments", "日本語の説明"});
    const QString file = Write(u"program"_s, ElfWithSection(VersionSectionName, block));
    EXPECT_EQ(GetFileVersionInfoSize(file), static_cast<quint32>(block.size()));
    QByteArray read;
    ASSERT_TRUE(GetFileVersionInfo(file, read));
    EXPECT_EQ(read, block);
    EXPECT_EQ(VerQueryTranslation(read), 0x04B00411u);
    EXPECT_EQ(VerQueryValue(read, u"\\StringFileInfo\\041104B0\\FileVersion"_s), u"2.3.4"_s);
    EXPECT_EQ(VerQueryValue(read, u"\\StringFileInfo\\041104B0\\Comments"_s), u"日本語の説明"_s);
    EXPECT_EQ(VerQueryValue(read, u"\\StringFileInfo\\041104B0\\PrivateBuild"_s), std::nullopt);
    // Paths are looked up whole: a value is never taken for a path.
    EXPECT_EQ(VerQueryValue(read, u"2.3.4"_s), std::nullopt);
}

TEST_F(VersionInfoTest, FilesWithoutAReadableBlockGiveNothing)
{
    const QByteArray block = Block({"\\VarFileInfo\\Translation", "041104B0"});
    const QString files[] = {
        Write(u"other-section"_s, ElfWithSection(".data.other", block)),
        Write(u"empty-section"_s, ElfWithSection(VersionSectionName, {})),
        Write(u"past-the-end"_s, ElfWithSection(VersionSectionName, block, 1u << 20)),
        Write(u"cut"_s, ElfWithSection(VersionSectionName, block).left(80)),
        Write(u"text"_s, "just some text, no program at all"),
        Write(u"empty"_s, {}),
        TempPath(u"missing"_s),
    };
    for (const QString& file : files) {
        EXPECT_EQ(GetFileVersionInfoSize(file), 0u) << file.toStdString();
        QByteArray read("untouched");
        EXPECT_FALSE(GetFileVersionInfo(file, read)) << file.toStdString();
        EXPECT_EQ(read, "untouched");
    }
}

TEST_F(VersionInfoTest, TheTranslationIsTheFirstWellFormedEntry)
{
    struct Case
    {
        QByteArray Table;
        std::optional<quint32> Translation;
    };
    const Case cases[] = {
        {"041104B0", 0x04B00411u},    {"041103A4 040904E4", 0x03A40411u}, {"040904e4", 0x04E40409u},
        {"0411", std::nullopt},       {"0411XXXX", std::nullopt},         {"", std::nullopt},
        {"041104B000", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerQueryTranslation(Block({"\\VarFileInfo\\Translation", c.Table.constData()})),
                  c.Translation)
            << c.Table.toStdString();
    EXPECT_EQ(VerQueryTranslation(Block({"\\StringFileInfo\\041104B0\\Comments", "x"})), std::nullopt);
    // A path at the very end without its value.
    EXPECT_EQ(VerQueryValue(QByteArray("\\VarFileInfo\\Translation"), u"\\VarFileInfo\\Translation"_s),
              std::nullopt);
}

TEST_F(VersionInfoTest, TheFacadeReadsEveryKeyOfTheFirstTranslation)
{
    using Key = StringUtility::TAppInfo::TVerResourceKey;
    const QByteArray block =
        Block({"\\VarFileInfo\\Translation", "041104B0 040904E4", "\\StringFileInfo\\041104B0\\FileVersion",
               "1.2.3", "\\StringFileInfo\\041104B0\\SpecialBuild", "特別版",
               "\\StringFileInfo\\040904E4\\Comments", "second translation"});
    const QString file = Write(u"program"_s, ElfWithSection(VersionSectionName, block));
    EXPECT_EQ(StringUtility::TAppInfo::GetVersionInfo(Key::vrFileVersion, file), u"1.2.3"_s);
    EXPECT_EQ(StringUtility::TAppInfo::GetVersionInfo(Key::vrSpecialBuild, file), u"特別版"_s);
    EXPECT_EQ(StringUtility::TAppInfo::GetVersionInfo(Key::vrComments, file), QString());

    // No block at all is no error; a block without its translation table is.
    EXPECT_EQ(StringUtility::TAppInfo::GetVersionInfo(Key::vrFileVersion, Write(u"text"_s, "text")),
              QString());
    const QString noTable =
        Write(u"no-table"_s,
              ElfWithSection(VersionSectionName, Block({"\\StringFileInfo\\041104B0\\FileVersion", "1"})));
    try {
        StringUtility::TAppInfo::GetVersionInfo(Key::vrFileVersion, noTable);
        FAIL() << "no error raised";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"情報の取得に失敗しました"_s);
    }
    // The test program carries no block of its own.
    EXPECT_EQ(StringUtility::TAppInfo::GetVersionInfo(Key::vrFileVersion), QString());
}
