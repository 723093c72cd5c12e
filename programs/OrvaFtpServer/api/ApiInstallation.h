#pragma once
// The admin API's edits (its write routes, and the web console's over
// them) as administration operations see them: edits made inside the
// running server (RunningInstallation.h), in any of its modes (a service,
// a window, headless), answered once the running records hold them. Every
// change is recorded (2000130, also in the security log) with who asked.
//
// What an operation tells and warns of is kept for the answer (told,
// warnings) and the record; paths are taken only in their absolute Linux
// form.
#include <string>
#include <vector>

#include "../edits/RunningInstallation.h"
#include "ApiExchange.h"

class ApiInstallation : public RunningInstallation {
public:
    explicit ApiInstallation(std::string caller);
    ~ApiInstallation() override;

    void tell(const std::string& line) override;
    void warn(const std::string& line) override;
    bool takesRelativePaths() const override { return false; }

    const std::vector<std::string>& told() const { return said; }
    const std::vector<std::string>& warnings() const { return warned; }
    // The answer of a done edit, with what the edit told and warned of
    // beside the body's own members ("told", "warnings": lists of lines, as
    // orva-ftpd-admin prints them).
    ApiResponse answer(ApiResponse done) const;
    // What was told so far recorded now, for an operation whose edit ends
    // without finishEdit (the groups', GroupOperations.h).
    void record() { done(); }

protected:
    void done() override;

private:
    const std::string caller;
    std::vector<std::string> said;
    std::vector<std::string> warned;
    // The lines recorded so far.
    std::size_t recorded = 0;
};
