#include "host/completion.h"

namespace torvin::host {

std::string bash_completion(std::span<const Command> commands) {
  std::string names;
  std::string cases;
  for (const Command& c : commands) {
    names.append(c.name).append(" ");
    std::string all;     // every option, and --help
    std::string values;  // the options that take a value
    for (const OptionRule& o : c.options) {
      all.append("--").append(o.name).append(" ");
      if (o.takes_value) values.append(values.empty() ? "--" : " --").append(o.name);
    }
    all += "--help";
    cases.append("    ").append(c.name).append(") options=\"").append(all);
    cases.append("\" values=\"").append(values).append("\" ;;\n");
  }
  names += "--help --version";
  return "# bash completion of torvin-host: its commands, each command's options,\n"
         "# and file names for option values and operands. Made by\n"
         "# \"torvin-host --bash-completion\" from the program's own table of commands.\n"
         "_torvin_host() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  local options values\n"
         "  COMPREPLY=()\n"
         "  if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"" +
         names +
         "\" -- \"$cur\")\n"
         "    return\n"
         "  fi\n"
         "  case ${COMP_WORDS[1]} in\n" +
         cases +
         "    *) return ;;\n"
         "  esac\n"
         "  if [[ -n $prev && \" $values \" == *\" $prev \"* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "  elif [[ $cur == -* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
         "  else\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _torvin_host torvin-host\n";
}

}  // namespace torvin::host
