#include <ostream>

#include "cli/commands.h"

namespace orvena::cli {

int RunAccounts(TContext& context) {
  context.Err << "orvena-cli: this command is not available yet\n";
  return kExitNotStarted;
}

}  // namespace orvena::cli
