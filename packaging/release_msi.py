"""Builds the release's MSI with wixl from the install directory, then marks
every public property secure and hides the targets of the actions that carry
a password, which wixl cannot do itself."""

import os
import subprocess

# The properties an operator may set, on msiexec's command line or in a
# transform. Windows Installer hands only secure properties on to an
# installation that runs elevated on a user's behalf or from Group Policy.
PUBLIC_PROPERTIES = (
    "DNS_OVERRIDE_HOST",
    "DNS_PREFIX",
    "LOG_LEVEL",
    "START_SERVICE",
    "SERVER_CA_SHA256",
    "SERVER_MAY_DISABLE_VERIFICATION",
    "HTTPS_PROXY",
    "NO_PROXY",
    "SERVER_UPDATES",
    "INSTALLDIR",
    # Found, not given: the installed version's directory.
    "PREVIOUS_INSTALLDIR",
)

# The actions that hand HTTPS_PROXY on: Windows Installer must not log their
# targets, which hold its value, a password perhaps.
HIDDEN_TARGET_ACTIONS = ("PassHttpsProxy", "WriteHttpsProxy")
HIDE_TARGET = 0x2000


class MsiError(Exception):
    pass


def run(command, **options):
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True, **options)
    if done.returncode != 0:
        raise MsiError(f"{command[0]} failed: {(done.stderr.strip() or done.stdout.strip())}")
    return done.stdout


def table(msi, name):
    """The first two columns of one of the MSI's tables as {key: value}."""
    rows = run(["msiinfo", "export", msi, name]).splitlines()[3:]
    return dict(row.split("\t")[:2] for row in rows if "\t" in row)


def mark_public_properties_secure(msi):
    # wixl writes the properties of its Upgrade table there; ours join them.
    current = table(msi, "Property").get("SecureCustomProperties")
    if current is None:
        raise MsiError(f"{msi} has no SecureCustomProperties to extend")
    names = current.split(";")
    names += [name for name in PUBLIC_PROPERTIES if name not in names]
    run(["msibuild", msi, "-q",
         "UPDATE `Property` SET `Value` = '" + ";".join(names) + "' WHERE `Property` = 'SecureCustomProperties'"])


def hide_targets(msi):
    types = table(msi, "CustomAction")
    for action in HIDDEN_TARGET_ACTIONS:
        if action not in types:
            raise MsiError(f"{msi} has no custom action {action} to hide")
        run(["msibuild", msi, "-q", f"UPDATE `CustomAction` SET `Type` = {int(types[action]) | HIDE_TARGET} "
             f"WHERE `Action` = '{action}'"])


def build_msi(stage, wxs, version, product_code, installer_actions, out):
    """Writes out from the install directory stage and the installer's own
    custom actions installer_actions, a DLL outside it (wixl finds the files of the .wxs
    relative to its working directory, and by no absolute path)."""
    run(["wixl", "-a", "x64", "-D", "Version=" + version, "-D", "ProductCode=" + product_code,
         "-D", "InstallerActionsDll=" + os.path.relpath(installer_actions, stage), "-o", out, wxs], cwd=stage)
    mark_public_properties_secure(out)
    hide_targets(out)
