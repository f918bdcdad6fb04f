// Where orvena-portal finds the scenario named on its command line: a path as given, else a
// shipped scenario by name ("demo") from the scenarios folder of the installation.
#pragma once

#include <string>
#include <vector>

namespace orvena {

// The shipped scenarios, relative to the executable's folder: "../share/orvena/scenarios/".
// The build copies them to the same place beside the built executable, so a build tree and
// an installation (in any prefix) look alike.
std::string ShippedScenarioFolder(const std::string& appFolder);

// `argument` when it names an existing file or holds a '/', else the shipped scenario of that
// name (".json" may be left out) when one exists, else `argument` unchanged, so that the
// error names what was asked for.
std::string FindScenario(const std::string& argument, const std::string& appFolder);

// The names of the shipped scenarios (without ".json"), sorted; for --help.
std::vector<std::string> ShippedScenarioNames(const std::string& appFolder);

}  // namespace orvena
