/*
 * Turns the arguments into an action plus file events in the order given, and builds the help
 * text. Parsing is one pass from left to right that returns at the first help, version or error,
 * so later arguments are not looked at. Events gathered before such a return stay in the result,
 * so the action has to be read before them.
 */
#include "app/CommandLine.h"

namespace app {

CommandLine ParseCommandLine(int argc, const char* const* argv)
{
    CommandLine cl;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An empty argument and a lone "-" count as files. After "--" everything does: `-- -h`
        // gives an open event for "-h", not the help.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            cl.events.push_back({FileEvent::Kind::OpenFile, arg});
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            cl.action = CommandLine::Action::Help;
            return cl;
        } else if (arg == "-v" || arg == "--version") {
            cl.action = CommandLine::Action::Version;
            return cl;
        } else if (arg == "--print" || arg == "--open-temp" || arg == "--open-without-ui") {
            // The next argument is taken as the file whatever it looks like: `--print -- a` makes
            // a print event for "--", then an open event for "a".
            if (i + 1 >= argc) {
                cl.action = CommandLine::Action::Error;
                cl.message = "option " + arg + " needs a file";
                return cl;
            }
            const FileEvent::Kind kind = arg == "--print" ? FileEvent::Kind::PrintFile
                                         : arg == "--open-temp"
                                             ? FileEvent::Kind::OpenTempFile
                                             : FileEvent::Kind::OpenFileWithoutUI;
            // Stepping past the file here keeps the loop from adding it again as a plain open.
            cl.events.push_back({kind, argv[++i]});
        } else {
            // Options are matched whole, so `--print=a` ends here too.
            cl.action = CommandLine::Action::Error;
            cl.message = "unknown option " + arg;
            return cl;
        }
    }
    return cl;
}

std::string UsageText(const std::string& programName, bool ownConverter)
{
    const std::string what =
        ownConverter
            ? "Makes a PDF of a document (PDF, PostScript, EPS, XPS or an image): asks for the\n"
              "conversion settings, where the PDF goes and what to do when a file of that name\n"
              "exists, then hands the work to save-as-orlix-pdf-convert.\n"
            : "Converts a document with the Orlix PDF Editor, after asking how.\n";
    return "Usage: " + programName + " [OPTION]... [FILE]...\n" + what +
           "\n"
           "  FILE                   the document to convert (an open-file request)\n"
           "  --print FILE           a print request for FILE\n"
           "  --open-temp FILE       an open request for a temporary FILE\n"
           "  --open-without-ui FILE an open request without interface for FILE\n"
           "  -h, --help             show this help and exit\n"
           "  -v, --version          show the version and exit\n"
           "\n"
           "When several files are given, the last one is converted. When the program is\n"
           "already running, the files are handed to the running dialog.\n";
}

} // namespace app
