// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

/* home_shim.so: preloaded (LD_PRELOAD) into programs that take the home folder
 * from the user database instead of $HOME (anthy, mozc), so that they keep
 * their files in the test's own home, never in the real home of whoever runs
 * the test. The user database's entry of the user running the program gives
 * $HOME as its home folder; every other answer is left as it is.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static void ownHome(struct passwd *pw)
{
    const char *home = getenv("HOME");
    if (pw && home && *home == '/' && pw->pw_uid == getuid())
        pw->pw_dir = (char *)home;
}

struct passwd *getpwuid(uid_t uid)
{
    static struct passwd *(*real)(uid_t);
    if (!real)
        real = (struct passwd * (*)(uid_t)) dlsym(RTLD_NEXT, "getpwuid");
    struct passwd *pw = real(uid);
    ownHome(pw);
    return pw;
}

struct passwd *getpwnam(const char *name)
{
    static struct passwd *(*real)(const char *);
    if (!real)
        real = (struct passwd * (*)(const char *)) dlsym(RTLD_NEXT, "getpwnam");
    struct passwd *pw = real(name);
    ownHome(pw);
    return pw;
}

int getpwuid_r(uid_t uid, struct passwd *pw, char *buf, size_t size, struct passwd **result)
{
    static int (*real)(uid_t, struct passwd *, char *, size_t, struct passwd **);
    if (!real)
        real = (int (*)(uid_t, struct passwd *, char *, size_t, struct passwd **))dlsym(RTLD_NEXT,
                                                                                        "getpwuid_r");
    int status = real(uid, pw, buf, size, result);
    if (status == 0)
        ownHome(*result);
    return status;
}

int getpwnam_r(const char *name, struct passwd *pw, char *buf, size_t size, struct passwd **result)
{
    static int (*real)(const char *, struct passwd *, char *, size_t, struct passwd **);
    if (!real)
        real = (int (*)(const char *, struct passwd *, char *, size_t, struct passwd **))dlsym(RTLD_NEXT,
                                                                                               "getpwnam_r");
    int status = real(name, pw, buf, size, result);
    if (status == 0)
        ownHome(*result);
    return status;
}
