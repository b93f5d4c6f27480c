// The host's command line and its reader of ELF dynamic symbol tables.
#include <elf.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "host/CElfSymbols.h"
#include "host/COptions.h"
#include "test_support/test_paths.h"

namespace {

using host::COptions;

// Puts "agent_host" in front as argv[0], so each case lists only its options. The vector is taken
// by value, so the caller's list is not changed, and its storage lives until parse returns.
COptions::Outcome parse(COptions& options, std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "agent_host");
  return options.parse(static_cast<int>(arguments.size()), arguments.data());
}

// Each row gives arguments and what the parsed options must report. With only --install-dir
// /opt/a, the socket becomes /opt/a/tmp/agent.sock, threads 4 and no log mask. The second row
// keeps the trailing slash, turns "ip_blacklist" into libip_blacklist_linux.so, lists a repeated
// plug-in once in first-seen order, and reads 0x9 as 9. The third makes "rel" absolute against the
// working directory, and --log-mask=0 still counts as a given mask.
TEST(OptionsTest, ValidCommandLines) {
  // The working directory is read first because the third row's expected paths are built from it.
  char cwd[PATH_MAX];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  struct Case {
    std::vector<const char*> arguments;
    std::string install, socket;
    std::vector<std::string> plugins;
    unsigned threads;
    bool has_mask;
    unsigned mask;
  };
  const Case cases[] = {
      {{"--install-dir", "/opt/a"}, "/opt/a", "/opt/a/tmp/agent.sock", {}, 4, false, 0},
      {{"--install-dir=/opt/a/", "--socket", "/run/x.sock", "--threads", "8", "--log-mask", "0x9",
        "--plugins", "ip_blacklist,libcloud_center_linux.so,ip_blacklist"},
       "/opt/a/",
       "/run/x.sock",
       {"libip_blacklist_linux.so", "libcloud_center_linux.so"},
       8,
       true,
       9},
      {{"--install-dir", "rel", "--log-mask=0"},
       std::string(cwd) + "/rel",
       std::string(cwd) + "/rel/tmp/agent.sock",
       {},
       4,
       true,
       0},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.install);
    COptions options;
    // ASSERT ends the whole test on a failed parse, so the getters are never checked on options
    // that did not parse; the error text shows why.
    ASSERT_EQ(parse(options, row.arguments), COptions::kRun) << options.error();
    EXPECT_EQ(options.install_dir(), row.install);
    EXPECT_EQ(options.socket_path(), row.socket);
    EXPECT_EQ(options.plugins(), row.plugins);
    EXPECT_EQ(options.threads(), row.threads);
    EXPECT_EQ(options.has_log_mask(), row.has_mask);
    // The mask is compared only when one was given; the rows without one say nothing about its
    // value.
    if (row.has_mask) {
      EXPECT_EQ(options.log_mask(), row.mask);
    }
    // The test runs from the build's bin/, so lib/ beside it is the build's.
    EXPECT_EQ(options.plugin_dir(), AGENT_LIB_DIR);
  }
  COptions help;
  // --help after otherwise valid options yields kHelp, not kRun.
  EXPECT_EQ(parse(help, {"--install-dir", "/x", "--help"}), COptions::kHelp);
}

// Every row must be refused: threads 0 and 257 lie outside the accepted range, "4x" and "-1" are
// not whole unsigned numbers, "a,,b" has an empty plug-in name, "../evil" is a path, --socket
// lacks its value, --what is unknown, the install directory is empty, and "stray" is a bare
// argument.
TEST(OptionsTest, BadCommandLinesAreRefused) {
  const std::vector<const char*> cases[] = {
      {"--install-dir", "/x", "--threads", "0"},
      {"--install-dir", "/x", "--threads", "257"},
      {"--install-dir", "/x", "--threads", "4x"},
      {"--install-dir", "/x", "--threads", "-1"},
      {"--install-dir", "/x", "--log-mask", "x"},
      {"--install-dir", "/x", "--plugins", "a,,b"},
      {"--install-dir", "/x", "--plugins", "../evil"},
      {"--install-dir", "/x", "--socket"},
      {"--install-dir", "/x", "--what", "1"},
      {"--install-dir", ""},
      {"stray"},
  };
  for (const auto& arguments : cases) {
    // The last argument is used as the trace label, since in most rows it is the offending one.
    SCOPED_TRACE(arguments.back());
    COptions options;
    EXPECT_EQ(parse(options, arguments), COptions::kError);
    // A refusal must also leave a message behind.
    EXPECT_FALSE(options.error().empty());
  }
}

// A small shared library image: a dynamic symbol table of six symbols of
// which two are defined global functions, its string table, and the
// section headers (null, .dynsym, .dynstr). Damage() spoils one part.
enum Damage {
  kNone,
  kTruncatedHeader,
  // Section headers are placed 4096 bytes past where they really are, beyond the image's end.
  kSectionsOutside,
  kTooManySections,
  // The symbol table's link names section 9 while only three sections exist.
  kBadStringLink,
  // The first global symbol's name offset equals the string table's size, one past its end.
  kNameOutside,
  // The string table's last byte is removed, so the last name has no terminating NUL.
  kUnterminatedName,
  kSmallSymbolEntry,
  // The symbol table claims 1 MiB, far more than the image holds.
  kSymbolsOutside,
};

template <class Ehdr, class Shdr, class Sym, unsigned char kClass>
struct ElfImage {
  // Lays out the header, the string table, the symbol table and three section headers in that
  // order; each damage case changes one value or cuts the result.
  static std::string build(Damage damage) {
    static const char kNames[] = "\0rpc_ireal_IA\0helper\0missing\0a_table\0cloud_center_reg";
    // sizeof counts the literal's implicit final NUL, so the string keeps it; building from the
    // pointer alone would stop at the leading NUL and give an empty table.
    const std::string strings(kNames, sizeof kNames);  // the last name ends the table
    auto name = [&strings](const char* text) {
      return static_cast<std::uint32_t>(strings.find(text));
    };
    auto symbol = [](std::uint32_t name_index, unsigned bind, unsigned type, unsigned section) {
      Sym s;
      std::memset(&s, 0, sizeof s);
      s.st_name = name_index;
      // The binding goes in the high four bits and the type in the low four, as ELF's st_info
      // packs them: STB_GLOBAL (1) and STT_FUNC (2) give 0x12.
      s.st_info = static_cast<unsigned char>((bind << 4) | type);
      s.st_shndx = static_cast<std::uint16_t>(section);
      return s;
    };
    // Entry 0 is the null symbol; of the rest only entries 1 and 5 are global functions defined in
    // a section, while the local helper, the undefined missing and the data object a_table must be
    // skipped.
    std::vector<Sym> symbols = {
        symbol(0, 0, 0, SHN_UNDEF),
        symbol(name("rpc_ireal_IA"), STB_GLOBAL, STT_FUNC, 1),
        symbol(name("helper"), STB_LOCAL, STT_FUNC, 1),
        symbol(name("missing"), STB_GLOBAL, STT_FUNC, SHN_UNDEF),
        symbol(name("a_table"), STB_GLOBAL, STT_OBJECT, 1),
        symbol(name("cloud_center_reg"), STB_GLOBAL, STT_FUNC, 1),
    };
    std::string strtab = strings;
    if (damage == kNameOutside) symbols[1].st_name = static_cast<std::uint32_t>(strtab.size());
    if (damage == kUnterminatedName) strtab.erase(strtab.size() - 1);

    // For the 64-bit image: a 64-byte header and 54 bytes of names put the symbols at 118 and the
    // section headers at 118 + 6 × 24 = 262.
    const std::size_t strtab_at = sizeof(Ehdr);
    const std::size_t symtab_at = strtab_at + strtab.size();
    const std::size_t shdr_at = symtab_at + symbols.size() * sizeof(Sym);
    Shdr sections[3];
    std::memset(sections, 0, sizeof sections);
    sections[1].sh_type = SHT_DYNSYM;
    sections[1].sh_offset = symtab_at;
    sections[1].sh_size = symbols.size() * sizeof(Sym);
    sections[1].sh_entsize = damage == kSmallSymbolEntry ? sizeof(Sym) - 1 : sizeof(Sym);
    // The link must name the string table's index, 2.
    sections[1].sh_link = damage == kBadStringLink ? 9 : 2;
    if (damage == kSymbolsOutside) sections[1].sh_size = 1u << 20;
    sections[2].sh_type = SHT_STRTAB;
    sections[2].sh_offset = strtab_at;
    sections[2].sh_size = strtab.size();

    Ehdr header;
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = kClass;
    header.e_ident[EI_DATA] = ELFDATA2LSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_shoff = damage == kSectionsOutside ? shdr_at + 4096 : shdr_at;
    header.e_shentsize = sizeof(Shdr);
    header.e_shnum = damage == kTooManySections ? 0xFFFF : 3;

    std::string image(reinterpret_cast<const char*>(&header), sizeof header);
    image += strtab;
    image.append(reinterpret_cast<const char*>(symbols.data()), symbols.size() * sizeof(Sym));
    image.append(reinterpret_cast<const char*>(sections), sizeof sections);
    // The cut comes last, so every offset above describes the whole image.
    if (damage == kTruncatedHeader) image.resize(sizeof header / 2);
    return image;
  }
};

typedef ElfImage<Elf32_Ehdr, Elf32_Shdr, Elf32_Sym, ELFCLASS32> Elf32Image;
typedef ElfImage<Elf64_Ehdr, Elf64_Shdr, Elf64_Sym, ELFCLASS64> Elf64Image;

template <class Image>
class ElfSymbolsTest : public ::testing::Test {};
typedef ::testing::Types<Elf32Image, Elf64Image> ImageKinds;
TYPED_TEST_SUITE(ElfSymbolsTest, ImageKinds);

bool parse_image(const std::string& image, std::vector<std::string>& names, std::string& error) {
  return host::CElfSymbols::parse(reinterpret_cast<const unsigned char*>(image.data()),
                                  image.size(), names, error);
}

TYPED_TEST(ElfSymbolsTest, FindsDefinedGlobalFunctionsOnly) {
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(parse_image(TypeParam::build(kNone), names, error)) << error;
  // Only the two defined global functions come back, in symbol-table order.
  EXPECT_EQ(names, (std::vector<std::string>{"rpc_ireal_IA", "cloud_center_reg"}));
}

TYPED_TEST(ElfSymbolsTest, DamagedImagesAreRefused) {
  const Damage cases[] = {kTruncatedHeader, kSectionsOutside,  kTooManySections,  kBadStringLink,
                          kNameOutside,     kUnterminatedName, kSmallSymbolEntry, kSymbolsOutside};
  for (Damage damage : cases) {
    SCOPED_TRACE(damage);
    std::vector<std::string> names;
    std::string error;
    EXPECT_FALSE(parse_image(TypeParam::build(damage), names, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(ElfFileTest, ReadsABuiltPluginAndRefusesOtherFiles) {
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(host::CElfSymbols::read(std::string(AGENT_LIB_DIR) + "/libbroken_test_linux.so",
                                      names, error))
      << error;
  EXPECT_NE(std::find(names.begin(), names.end(), "rpc_ireal_IFixture"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "cloud_center_reg"), names.end());

  // A missing file, a directory and a text file must all be refused.
  const std::string others[] = {std::string(AGENT_LIB_DIR) + "/no_such.so", AGENT_LIB_DIR,
                                std::string(AGENT_SOURCE_DIR) + "/CMakeLists.txt"};
  for (const std::string& path : others) {
    SCOPED_TRACE(path);
    names.clear();
    EXPECT_FALSE(host::CElfSymbols::read(path, names, error));
    // Each read starts from an empty list and must leave it empty, so a failed read adds no names.
    EXPECT_TRUE(names.empty());
  }
  // A sound image with only its data-encoding byte switched to big-endian must be refused.
  std::string other_order = Elf64Image::build(kNone);
  other_order[EI_DATA] = ELFDATA2MSB;
  EXPECT_FALSE(parse_image(other_order, names, error));
}

}  // namespace
