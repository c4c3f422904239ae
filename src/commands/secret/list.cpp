#include <string>
#include <vector>

#include "commands/secret/secret.hpp"
#include "repo/encrypted_items.hpp"
#include "ui/paint.hpp"
#include "ui/print.hpp"

namespace kestl::commands::secret {

Result<void> run_list(const std::filesystem::path& list) {
  KESTL_TRY_ASSIGN(const std::vector<std::string> entries, repo::read_encrypted_items(list));
  if (entries.empty()) {
    ui::print_info("No sensitive files registered. Use: kestl secret add <file>");
    return {};
  }
  std::string out = "\n" + ui::style("Sensitive files", ui::k_cyan) + "\n" +
                    ui::style("---------------", ui::k_cyan) + "\n";
  for (const std::string& entry : entries) {
    out += "  " + entry + "\n";
  }
  ui::write_out(out + "\n");
  return {};
}

}  // namespace kestl::commands::secret
