#include "cli/option_table_module.h"

#include "cli/option_table.h"

extern "C" __attribute__((visibility("default"))) const tavirel::cli::OptionTableModule*
tavirel_lampctl_option_table() {
    static const tavirel::cli::OptionTableModule module{TAVIREL_VERSION, &tavirel::cli::parseOptionLine,
                                                        &tavirel::cli::helpText};
    return &module;
}
