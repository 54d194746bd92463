// The asset tools' command lines. Each tool describes its options in one table: an entry holds the option's
// names (the tool's own first, then the names other viewers use for the same thing), the value it takes, one
// line of help and what it sets. The reader below takes "--name value" and "--name=value" in any order around
// the one document path, applies every option given, and prints the help built from the table.
// Header-only: every tools/*.cpp is an executable.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "import/import_report.h"

struct TOOL_OPTION
{
    std::vector<std::string> names; // "--screenshot", then aliases such as "--output"
    // Placeholder of the value the option takes, as help shows it: "" for a flag, "OUT.png" for a value that
    // must follow, "[N]" for a value that may follow (taken only when the next argument starts with a digit).
    std::string value;
    std::string help;
    std::function<bool(const std::string& value)> apply; // false: the value is not acceptable
};

struct TOOL_COMMAND
{
    std::string name;    // "tarn-view"
    std::string operand; // "FILE.dae"
    std::string about;   // what the tool does, a few lines
    std::vector<TOOL_OPTION> options;
};

// What a flag option (one that takes no value) does: sets *flag to value.
inline std::function<bool(const std::string&)> SetsFlag(bool* flag, bool value = true)
{
    return [flag, value](const std::string&)
    {
        *flag = value;
        return true;
    };
}

// The two import modes, shared by the tools: the extended import reads what real exporters write; the
// engine's subset is exactly what the demo's default import reads.
inline std::vector<TOOL_OPTION> ImportModeOptions()
{
    return {
        {{"--engine-subset"},
         "",
         "read only what the demo's default import reads (the engine's own subset)",
         SetsFlag(&g_ImportOptions.extended, false)},
        {{"--extended"},
         "",
         "read with the extended import (the default; kept for older scripts)",
         SetsFlag(&g_ImportOptions.extended)},
    };
}

// Whole decimal number within [low, high].
inline bool ReadInteger(const std::string& text, int low, int high, int* out)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high)
    {
        return false;
    }
    *out = int(value);
    return true;
}

inline void PrintToolHelp(const TOOL_COMMAND& command, FILE* out)
{
    fprintf(out, "usage: %s [OPTIONS] %s\n%s\noptions:\n", command.name.c_str(), command.operand.c_str(),
            command.about.c_str());
    std::vector<TOOL_OPTION> options = command.options;
    options.push_back({{"--help", "-h"}, "", "print this help and exit", nullptr});
    for (const TOOL_OPTION& option : options)
    {
        std::string names;
        for (const std::string& name : option.names)
        {
            names += (names.empty() ? "" : ", ") + name;
        }
        if (!option.value.empty())
        {
            names += " " + option.value;
        }
        fprintf(out, "  %-34s %s\n", names.c_str(), option.help.c_str());
    }
}

inline const TOOL_OPTION* FindToolOption(const TOOL_COMMAND& command, const std::string& name)
{
    for (const TOOL_OPTION& option : command.options)
    {
        for (const std::string& known : option.names)
        {
            if (known == name)
            {
                return &option;
            }
        }
    }
    return nullptr;
}

inline int ToolUsageError(const TOOL_COMMAND& command, const std::string& problem)
{
    fprintf(stderr, "%s: %s\nusage: %s [OPTIONS] %s (--help lists the options)\n", command.name.c_str(),
            problem.c_str(), command.name.c_str(), command.operand.c_str());
    return 2;
}

// Applies argv to the command's options and puts the operand into path. Returns -1 when the tool goes on, or
// the status it exits with: 0 after --help (the help on standard output), 2 after a usage error (the problem
// and the usage line on standard error).
inline int ReadCommandLine(const TOOL_COMMAND& command, int argc, char** argv, std::string* path)
{
    path->clear();
    for (int i = 1; i < argc; ++i)
    {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h")
        {
            PrintToolHelp(command, stdout);
            return 0;
        }
        if (argument.size() < 2 || argument[0] != '-')
        {
            if (!path->empty())
            {
                return ToolUsageError(command, "one document at a time: '" + *path + "' and '" + argument + "'");
            }
            *path = argument;
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const TOOL_OPTION* option = FindToolOption(command, name);
        if (!option)
        {
            return ToolUsageError(command, "unknown option " + name);
        }
        const bool optional = !option->value.empty() && option->value[0] == '[';
        std::string value;
        if (equals != std::string::npos)
        {
            if (option->value.empty())
            {
                return ToolUsageError(command, name + " takes no value");
            }
            value = argument.substr(equals + 1);
        }
        else if (!option->value.empty() && i + 1 < argc &&
                 (!optional || (argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9')))
        {
            value = argv[++i];
        }
        else if (!option->value.empty() && !optional)
        {
            return ToolUsageError(command, name + " needs a value: " + option->value);
        }
        if (!option->apply(value))
        {
            return ToolUsageError(command, "bad value for " + name + ": '" + value + "'");
        }
    }
    if (path->empty())
    {
        return ToolUsageError(command, "no document named");
    }
    return -1;
}
