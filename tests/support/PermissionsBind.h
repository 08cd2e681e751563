#pragma once

// While it lives, the calling thread writes only where the permissions let its user:
// a test run as root loses its power to override them, so that a read-only folder or
// file is read-only to it as to anybody else. ok is false where that power could not be
// dropped. It binds only the thread that made it.

#include <initializer_list>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

struct PermissionsBind
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved[2] = {};
    bool ok = false;

    PermissionsBind()
    {
        if (::syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct bound[2] = {saved[0], saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH})
            bound[cap / 32].effective &= ~(1u << (cap % 32));
        ok = ::syscall(SYS_capset, &header, bound) == 0;
    }
    ~PermissionsBind()
    {
        if (ok)
            ::syscall(SYS_capset, &header, saved);
    }
    PermissionsBind(const PermissionsBind &) = delete;
    PermissionsBind &operator=(const PermissionsBind &) = delete;
};
