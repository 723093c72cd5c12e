#pragma once
// A PostgreSQL of the test's own, from Debian's programs: initdb in a
// temporary folder (as the unprivileged postgres user when the test runs as
// root: PostgreSQL refuses root), listening on a UNIX socket in that folder
// only, stopped and removed when the object goes.
#include <glob.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

class TestPostgres {
public:
    TestPostgres()
    {
        glob_t found {};
        if (glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) != 0 || found.gl_pathc == 0)
            throw std::runtime_error("no PostgreSQL programs (scripts/deps installs postgresql)");
        bin = found.gl_pathv[found.gl_pathc - 1];
        globfree(&found);
        bin.erase(bin.rfind('/'));
        char pattern[] = "/tmp/orva_pg_XXXXXX";
        if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no temporary folder");
        folder = pattern;
        chmod(folder.c_str(), 0755);
        if (geteuid() == 0) {
            const passwd* user = getpwnam("postgres");
            if (user == nullptr || chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
                throw std::runtime_error("the postgres user cannot own " + folder);
            asUser = "runuser -u postgres -- ";
        }
        run("initdb -D " + folder + "/data -A trust -U orva -E UTF8 --locale=C --no-sync >/dev/null");
        start();
        run("createdb -h " + folder + " -U orva orva");
    }

    ~TestPostgres()
    {
        // Nothing to do about a failure here but leave the folder behind.
        if (std::system((asUser + bin + "/pg_ctl -D " + folder + "/data -w -m fast stop >/dev/null 2>&1").c_str()) != 0 ||
            std::system(("rm -rf '" + folder + "'").c_str()) != 0)
            return;
    }

    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    std::string conninfo() const { return "host=" + folder + " dbname=orva user=orva"; }

    void start()
    {
        run("pg_ctl -D " + folder + "/data -w -l " + folder + "/server.log -o \"-k " + folder +
            " -c listen_addresses='' -c fsync=off\" start >/dev/null");
    }

private:
    std::string bin;
    std::string folder;
    std::string asUser;

    void run(const std::string& command)
    {
        // The folder is mkdtemp's: no character of it needs quoting.
        const std::string line = "cd " + folder + " && " + asUser + bin + "/" + command;
        if (std::system(line.c_str()) != 0) throw std::runtime_error("failed: " + line);
    }
};
