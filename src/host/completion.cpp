/*
 * Builds a bash script as one string from the command table. The loop gives each command a case
 * arm that sets four shell variables, and the fixed script text around the arms reads them. The
 * script checks the previous word against the value lists before it looks at the current word, so
 * an option's value is completed as a value even if it starts with "-". Names go into
 * double-quoted shell text as they stand, so they must hold no spaces, quotes or "$".
 */
#include "host/completion.h"

namespace torvin::host {

std::string bash_completion(std::span<const Command* const> commands) {
  std::string names;
  std::string cases;
  for (const Command* command : commands) {
    const Command& c = *command;
    names.append(c.name).append(" ");
    std::string all;  // every option, and --help
    // The options that take a value, by what their value is.
    std::string files;
    std::string accounts;
    std::string others;
    for (const OptionRule& o : c.options) {
      all.append("--").append(o.name).append(" ");
      // A flag joins no value list, so the word after it is completed as an option or an operand.
      if (!o.takes_value) continue;
      std::string& list = o.completes == Completes::files      ? files
                          : o.completes == Completes::accounts ? accounts
                                                               : others;
      list.append(list.empty() ? "--" : " --").append(o.name);
    }
    all += "--help";
    // For "explain" the arm reads: explain) options="--from --filter --help" files="--filter"
    // accounts="" others="--from" ;;
    cases.append("    ").append(c.name).append(") options=\"").append(all).append("\" files=\"").append(files);
    cases.append("\" accounts=\"").append(accounts).append("\" others=\"").append(others).append("\" ;;\n");
  }
  names += "--help --version --bash-completion";
  // The blanks around each list and around $prev make only whole words match. The -n test is
  // needed because an empty $prev would become two blanks, which an empty list also becomes, and
  // so would match it.
  return "# bash completion of torvin-host: its commands, each command's options,\n"
         "# file names for the values that are files and for the operands, account\n"
         "# names for an account, nothing for other values (callsigns, titles,\n"
         "# numbers). Made by \"torvin-host --bash-completion\" from the program's\n"
         "# own table of commands.\n"
         "_torvin_host() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  local options files accounts others\n"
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
         "  if [[ -n $prev && \" $files \" == *\" $prev \"* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "  elif [[ -n $prev && \" $accounts \" == *\" $prev \"* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -u -- \"$cur\")\n"
         "  elif [[ -n $prev && \" $others \" == *\" $prev \"* ]]; then\n"
         "    return\n"
         "  elif [[ $cur == -* ]]; then\n"
         "    mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
         "  else\n"
         "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "  fi\n"
         "}\n"
         "complete -o filenames -F _torvin_host torvin-host\n";
}

}  // namespace torvin::host
