#include <ostream>

#include "cli/commands.h"

namespace orvena::cli {

int RunParse(TContext& context) {
  context.Err << "orvena-cli: this command is not available yet\n";
  return kExitNotStarted;
}

}  // namespace orvena::cli
