// The names a shared library exports, as the dynamic linker sees them, for
// the tests that check a plug-in exports its entries and nothing else.
#ifndef TEST_SUPPORT_DYNAMICSYMBOLS_H_
#define TEST_SUPPORT_DYNAMICSYMBOLS_H_

#include <set>
#include <string>

namespace test_support {

// Every symbol the library at `path` defines in its dynamic symbol table,
// of any type ("nm -D --defined-only", run without a shell). Empty when nm
// cannot run or the file is not a library.
std::set<std::string> defined_dynamic_symbols(const std::string& path);

}  // namespace test_support

#endif  // TEST_SUPPORT_DYNAMICSYMBOLS_H_
