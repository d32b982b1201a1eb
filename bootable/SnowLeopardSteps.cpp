#include "bootable/SnowLeopardSteps.h"

#include "bootable/StepGroups.h"

using namespace bootforms;

namespace {

// A group of the copy list under "Copying items from " and its path.
void Group(QList<BootStep>& steps, const QString& path, bool checkAfterText, QList<BootStep> group)
{
    AddGroup(steps, Translated("Copying items from ") + path, checkAfterText, std::move(group));
}

void CopyList(QList<BootStep>& steps)
{
    Group(steps, QStringLiteral("/bin"), false, {
        Milestones(Copy(QStringLiteral("/bin")), -1, 2),
    });
    Group(steps, QStringLiteral("/sbin"), false, {
        Copy(QStringLiteral("/sbin")),
    });
    Group(steps, QStringLiteral("/Library/Application Support/Apple/ParentalControls"), false, {
        Milestones(Copy(QStringLiteral("/Library/Application Support/Apple/ParentalControls")), 3, 4),
    });
    Group(steps, QStringLiteral("/Library/Documentation/Acknowledgements.rtf"), false, {
        Copy(QStringLiteral("/Library/Documentation/Acknowledgements.rtf")),
    });
    Group(steps, QStringLiteral("/Library/Fonts"), false, {
        Milestones(Copy(QStringLiteral("/Library/Fonts")), 4, 4),
    });
    Group(steps, QStringLiteral("/Library/Graphics"), false, {
        Copy(QStringLiteral("/Library/Graphics/Image Units")),
    });
    Group(steps, QStringLiteral("/Library/Graphics/Quartz Composer Plug-Ins"), false, {
        Milestones(Copy(QStringLiteral("/Library/Graphics/Quartz Composer Plug-Ins")), -1, 5),
        Folder(QStringLiteral("/Library/Keyboard Layouts")),
        Folder(QStringLiteral("/Library/LaunchAgents")),
    });
    Group(steps, QStringLiteral("/LibraryPreferences"), false, {
        Copy(QStringLiteral("/Library/Preferences/SystemConfiguration/autodiskmount.plist")),
        Milestones(Copy(QStringLiteral("/Library/Preferences/SystemConfiguration/com.apple.Boot.plist")), -1, 6),
        Milestones(Folder(QStringLiteral("/Library/Preferences/DirectoryService")), -1, 7),
        Folder(QStringLiteral("/Library/Receipts")),
        Folder(QStringLiteral("/Library/Receipts/db")),
        Folder(QStringLiteral("/Library/StartupItems"), kNoCheck),
    });
    Group(steps, QStringLiteral("/usr/bin"), false, {
        Milestones(Copy(QStringLiteral("/usr/bin")), 8, -1),
    });
    Group(steps, QStringLiteral("/usr/lib"), false, {
        Folder(QStringLiteral("/usr/lib")),
        Milestones(Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/lib/libsvn_repos-1.dylib"), QStringLiteral("/usr/lib/libsvn_repos-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_repos-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra_svn-1.dylib"), QStringLiteral("/usr/lib/libsvn_ra_svn-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra_svn-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra_neon-1.dylib"), QStringLiteral("/usr/lib/libsvn_ra_neon-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra_neon-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra_local-1.dylib"), QStringLiteral("/usr/lib/libsvn_ra_local-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra_local-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra-1.dylib"), QStringLiteral("/usr/lib/libsvn_ra-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_ra-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_fs_util-1.dylib"), QStringLiteral("/usr/lib/libsvn_fs_util-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_fs_util-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_fs_fs-1.dylib"), QStringLiteral("/usr/lib/libsvn_fs_fs-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_fs_fs-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_fs-1.dylib"), QStringLiteral("/usr/lib/libsvn_fs-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_fs-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_diff-1.dylib"), QStringLiteral("/usr/lib/libsvn_diff-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_diff-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_delta-1.dylib"), QStringLiteral("/usr/lib/libsvn_delta-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_delta-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_client-1.dylib"), QStringLiteral("/usr/lib/libsvn_client-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_client-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libstdc++.6.dylib"), QStringLiteral("/usr/lib/libstdc++.6.0.9.dylib"), QStringLiteral("/usr/lib/libssl.dylib"), QStringLiteral("/usr/lib/libssl.0.9.dylib"), QStringLiteral("/usr/lib/libssl.0.9.8.dylib"), QStringLiteral("/usr/lib/libssl.0.9.7.dylib"), QStringLiteral("/usr/lib/libsqlite3.dylib"), QStringLiteral("/usr/lib/libsqlite3.0.dylib"), QStringLiteral("/usr/lib/libScreenReader.dylib"), QStringLiteral("/usr/lib/libsasl2.dylib"), QStringLiteral("/usr/lib/libsasl2.2.dylib"), QStringLiteral("/usr/lib/libsasl2.2.0.22.dylib"), QStringLiteral("/usr/lib/libsasl2.2.0.21.dylib"), QStringLiteral("/usr/lib/libsasl2.2.0.15.dylib"), QStringLiteral("/usr/lib/libsasl2.2.0.1.dylib"), QStringLiteral("/usr/lib/libsandbox.dylib"), QStringLiteral("/usr/lib/libsandbox.1.dylib"), QStringLiteral("/usr/lib/libruby.dylib"), QStringLiteral("/usr/lib/libruby.1.dylib"), QStringLiteral("/usr/lib/librpcsvc.dylib"), QStringLiteral("/usr/lib/libresolv.dylib"), QStringLiteral("/usr/lib/libresolv.9.dylib"), QStringLiteral("/usr/lib/libreadline.dylib"), QStringLiteral("/usr/lib/libpython2.6.dylib"), QStringLiteral("/usr/lib/libpython2.5.dylib"), QStringLiteral("/usr/lib/libalias.A.dylib"), QStringLiteral("/usr/lib/info"), QStringLiteral("/usr/lib/libnetsnmphelpers.15.1.2.dylib"), QStringLiteral("/usr/lib/libnetsnmpagent.dylib"), QStringLiteral("/usr/lib/libpoll.dylib"), QStringLiteral("/usr/lib/libpcreposix.dylib"), QStringLiteral("/usr/lib/libpcreposix.0.dylib"), QStringLiteral("/usr/lib/libpcreposix.0.0.0.dylib"), QStringLiteral("/usr/lib/system"), QStringLiteral("/usr/lib/pkgconfig"), QStringLiteral("/usr/lib/mecab"), QStringLiteral("/usr/lib/libz.dylib"), QStringLiteral("/usr/lib/libz.1.dylib"), QStringLiteral("/usr/lib/libz.1.2.3.dylib"), QStringLiteral("/usr/lib/libz.1.1.3.dylib"), QStringLiteral("/usr/lib/libxslt.dylib"), QStringLiteral("/usr/lib/libxslt.1.dylib"), QStringLiteral("/usr/lib/libxml2.dylib"), QStringLiteral("/usr/lib/libxml2.2.dylib"), QStringLiteral("/usr/lib/libxml2.2.7.3.dylib"), QStringLiteral("/usr/lib/libxar.dylib"), QStringLiteral("/usr/lib/libxar.1.dylib"), QStringLiteral("/usr/lib/libwrap.dylib"), QStringLiteral("/usr/lib/libwrap.7.dylib"), QStringLiteral("/usr/lib/libwrap.7.6.dylib"), QStringLiteral("/usr/lib/libutil1.0.dylib"), QStringLiteral("/usr/lib/libutil.dylib"), QStringLiteral("/usr/lib/libtidy.dylib"), QStringLiteral("/usr/lib/libtidy.A.dylib"), QStringLiteral("/usr/lib/libtermcap.dylib"), QStringLiteral("/usr/lib/libSystem.dylib"), QStringLiteral("/usr/lib/libSystem.B.dylib"), QStringLiteral("/usr/lib/libsvn_wc-1.dylib"), QStringLiteral("/usr/lib/libsvn_wc-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_wc-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_swig_ruby-1.dylib"), QStringLiteral("/usr/lib/libsvn_swig_ruby-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_swig_ruby-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libsvn_subr-1.dylib"), QStringLiteral("/usr/lib/libsvn_subr-1.0.dylib"), QStringLiteral("/usr/lib/libsvn_subr-1.0.0.0.dylib"), QStringLiteral("/usr/lib/libmx.A.dylib"), QStringLiteral("/usr/lib/libmpi_cxx.dylib"), QStringLiteral("/usr/lib/libmpi_cxx.0.dylib"), QStringLiteral("/usr/lib/libmpi.dylib"), QStringLiteral("/usr/lib/libmpi.0.dylib"), QStringLiteral("/usr/lib/libmenu.dylib"), QStringLiteral("/usr/lib/libmenu.5.4.dylib"), QStringLiteral("/usr/lib/libmecab.dylib"), QStringLiteral("/usr/lib/libmecab.1.dylib"), QStringLiteral("/usr/lib/libmecab.1.0.0.dylib"), QStringLiteral("/usr/lib/libmca_common_sm.dylib"), QStringLiteral("/usr/lib/libmca_common_sm.0.dylib"), QStringLiteral("/usr/lib/libMatch.dylib"), QStringLiteral("/usr/lib/libMatch.1.dylib"), QStringLiteral("/usr/lib/libm.dylib"), QStringLiteral("/usr/lib/libltdl.dylib"), QStringLiteral("/usr/lib/libltdl.7.dylib"), QStringLiteral("/usr/lib/libltdl.7.1.2.dylib"), QStringLiteral("/usr/lib/libltdl.3.dylib"), QStringLiteral("/usr/lib/libltdl.3.1.4.dylib"), QStringLiteral("/usr/lib/libldap_r.dylib"), QStringLiteral("/usr/lib/libldap.dylib"), QStringLiteral("/usr/lib/liblber.dylib"), QStringLiteral("/usr/lib/liblapack.dylib"), QStringLiteral("/usr/lib/libLanguageIdentifier.dylib"), QStringLiteral("/usr/lib/liblangid.dylib"), QStringLiteral("/usr/lib/libkrb5support.dylib"), QStringLiteral("/usr/lib/libkrb524.dylib"), QStringLiteral("/usr/lib/libkrb5.dylib"), QStringLiteral("/usr/lib/libkrb4.dylib"), QStringLiteral("/usr/lib/libk5crypto.dylib"), QStringLiteral("/usr/lib/libipsec.dylib"), QStringLiteral("/usr/lib/libipsec.A.dylib"), QStringLiteral("/usr/lib/libIOKit.dylib"), QStringLiteral("/usr/lib/libIOKit.A.dylib"), QStringLiteral("/usr/lib/libiodbcinst.dylib"), QStringLiteral("/usr/lib/libiodbcinst.2.dylib"), QStringLiteral("/usr/lib/libiodbcinst.2.1.18.dylib"), QStringLiteral("/usr/lib/libiodbc.dylib"), QStringLiteral("/usr/lib/libiodbc.2.dylib"), QStringLiteral("/usr/lib/libiodbc.2.1.18.dylib"), QStringLiteral("/usr/lib/libinfo.dylib"), QStringLiteral("/usr/lib/libicucore.dylib"), QStringLiteral("/usr/lib/libicucore.A.dylib"), QStringLiteral("/usr/lib/libiconv.dylib"), QStringLiteral("/usr/lib/libiconv.2.dylib"), QStringLiteral("/usr/lib/libiconv.2.4.0.dylib"), QStringLiteral("/usr/lib/libhunspell-1.2.dylib"), QStringLiteral("/usr/lib/libhunspell-1.2.0.dylib"), QStringLiteral("/usr/lib/libhunspell-1.2.0.0.0.dylib"), QStringLiteral("/usr/lib/libgssapi_krb5.dylib"), QStringLiteral("/usr/lib/libgermantok.dylib"), QStringLiteral("/usr/lib/libgcc_s.1.dylib"), QStringLiteral("/usr/lib/libform.dylib"), QStringLiteral("/usr/lib/libform.5.4.dylib"), QStringLiteral("/usr/lib/libffi.dylib"), QStringLiteral("/usr/lib/libfcgi.dylib"), QStringLiteral("/usr/lib/libfcgi.0.dylib"), QStringLiteral("/usr/lib/libfcgi.0.0.0.dylib"), QStringLiteral("/usr/lib/libfcgi++.dylib"), QStringLiteral("/usr/lib/libfcgi++.0.dylib"), QStringLiteral("/usr/lib/libfcgi++.0.0.0.dylib"), QStringLiteral("/usr/lib/libf77lapack.dylib"), QStringLiteral("/usr/lib/libexslt.dylib"), QStringLiteral("/usr/lib/libexslt.0.dylib"), QStringLiteral("/usr/lib/libexpat.1.dylib"), QStringLiteral("/usr/lib/libexpat.1.5.2.dylib"), QStringLiteral("/usr/lib/libedit.dylib"), QStringLiteral("/usr/lib/libnetsnmphelpers.dylib"), QStringLiteral("/usr/lib/libnetsnmphelpers.15.dylib"), QStringLiteral("/usr/lib/libcblas.dylib"), QStringLiteral("/usr/lib/libc.dylib"), QStringLiteral("/usr/lib/libbz2.dylib"), QStringLiteral("/usr/lib/libbz2.1.0.dylib"), QStringLiteral("/usr/lib/libbz2.1.0.5.dylib"), QStringLiteral("/usr/lib/libbsm.dylib"), QStringLiteral("/usr/lib/libbsm.0.dylib"), QStringLiteral("/usr/lib/libBSDPClient.dylib"), QStringLiteral("/usr/lib/libBSDPClient.A.dylib"), QStringLiteral("/usr/lib/libblas.dylib"), QStringLiteral("/usr/lib/libauto.dylib"), QStringLiteral("/usr/lib/libauditd.dylib"), QStringLiteral("/usr/lib/libauditd.0.dylib"), QStringLiteral("/usr/lib/libatlas.dylib"), QStringLiteral("/usr/lib/libarchive.dylib"), QStringLiteral("/usr/lib/libarchive.2.dylib"), QStringLiteral("/usr/lib/libarchive.2.6.2.dylib"), QStringLiteral("/usr/lib/libAPSimple.dylib"), QStringLiteral("/usr/lib/libaprutil-1.dylib"), QStringLiteral("/usr/lib/libaprutil-1.0.dylib"), QStringLiteral("/usr/lib/libaprutil-1.0.3.9.dylib"), QStringLiteral("/usr/lib/libapr-1.dylib"), QStringLiteral("/usr/lib/libapr-1.0.dylib"), QStringLiteral("/usr/lib/libapr-1.0.3.8.dylib"), QStringLiteral("/usr/lib/libalias.dylib"), QStringLiteral("/usr/lib/libedit.2.dylib"), QStringLiteral("/usr/lib/libedit.2.11.dylib"), QStringLiteral("/usr/lib/libdtrace.dylib"), QStringLiteral("/usr/lib/libdl.dylib"), QStringLiteral("/usr/lib/libDHCPServer.dylib"), QStringLiteral("/usr/lib/libDHCPServer.A.dylib"), QStringLiteral("/usr/lib/libdes425.dylib"), QStringLiteral("/usr/lib/libdbm.dylib"), QStringLiteral("/usr/lib/libcurses.dylib"), QStringLiteral("/usr/lib/libcurl.dylib"), QStringLiteral("/usr/lib/libcurl.4.dylib"), QStringLiteral("/usr/lib/libcurl.3.dylib"), QStringLiteral("/usr/lib/libcurl.2.dylib"), QStringLiteral("/usr/lib/libcupsppdc.dylib"), QStringLiteral("/usr/lib/libcupsppdc.1.dylib"), QStringLiteral("/usr/lib/libcupsmime.dylib"), QStringLiteral("/usr/lib/libcupsmime.1.dylib"), QStringLiteral("/usr/lib/libcupsimage.dylib"), QStringLiteral("/usr/lib/libcupsimage.2.dylib"), QStringLiteral("/usr/lib/libcupsdriver.dylib"), QStringLiteral("/usr/lib/libcupsdriver.1.dylib"), QStringLiteral("/usr/lib/libcupscgi.dylib"), QStringLiteral("/usr/lib/libcupscgi.1.dylib"), QStringLiteral("/usr/lib/libcups.dylib"), QStringLiteral("/usr/lib/libcups.2.dylib"), QStringLiteral("/usr/lib/libcrypto.dylib"), QStringLiteral("/usr/lib/libcrypto.0.9.dylib"), QStringLiteral("/usr/lib/libcrypto.0.9.8.dylib"), QStringLiteral("/usr/lib/libcrypto.0.9.7.dylib"), QStringLiteral("/usr/lib/libexpat.dylib"), QStringLiteral("/usr/lib/libcom_err.dylib"), QStringLiteral("/usr/lib/libclapack.dylib"), QStringLiteral("/usr/lib/libcharset.dylib"), QStringLiteral("/usr/lib/libcharset.1.dylib"), QStringLiteral("/usr/lib/libcharset.1.0.0.dylib"), QStringLiteral("/usr/lib/libnetsnmpagent.15.dylib"), QStringLiteral("/usr/lib/libnetsnmpagent.15.1.2.dylib"), QStringLiteral("/usr/lib/libnetsnmp.dylib"), QStringLiteral("/usr/lib/libnetsnmp.5.dylib"), QStringLiteral("/usr/lib/libnetsnmp.5.2.1.dylib"), QStringLiteral("/usr/lib/libnetsnmp.15.dylib"), QStringLiteral("/usr/lib/libnetsnmp.15.1.2.dylib"), QStringLiteral("/usr/lib/libneon.dylib"), QStringLiteral("/usr/lib/libneon.27.dylib"), QStringLiteral("/usr/lib/libneon.27.1.3.dylib"), QStringLiteral("/usr/lib/libncurses.dylib"), QStringLiteral("/usr/lib/dyld"), QStringLiteral("/usr/lib/libncurses.5.dylib"), QStringLiteral("/usr/lib/libncurses.5.4.dylib"), QStringLiteral("/usr/lib/libmx.dylib"), QStringLiteral("/usr/lib/libpython.dylib"), QStringLiteral("/usr/lib/libpthread.dylib"), QStringLiteral("/usr/lib/libproxyauth.dylib"), QStringLiteral("/usr/lib/libproc.dylib"), QStringLiteral("/usr/lib/libpcre.dylib"), QStringLiteral("/usr/lib/libpcre.0.dylib"), QStringLiteral("/usr/lib/libpcre.0.0.1.dylib"), QStringLiteral("/usr/lib/libpcap.dylib"), QStringLiteral("/usr/lib/libpcap.A.dylib"), QStringLiteral("/usr/lib/libpanel.dylib"), QStringLiteral("/usr/lib/libpanel.5.4.dylib"), QStringLiteral("/usr/lib/libpam.dylib"), QStringLiteral("/usr/lib/libpam.2.dylib"), QStringLiteral("/usr/lib/libpam.1.dylib"), QStringLiteral("/usr/lib/libopen-rte.dylib"), QStringLiteral("/usr/lib/libopen-rte.0.dylib"), QStringLiteral("/usr/lib/libopen-pal.dylib"), QStringLiteral("/usr/lib/libopen-pal.0.dylib"), QStringLiteral("/usr/lib/libobjc.dylib"), QStringLiteral("/usr/lib/libobjc.A.dylib"), QStringLiteral("/usr/lib/libnetsnmptrapd.dylib"), QStringLiteral("/usr/lib/libnetsnmptrapd.15.dylib"), QStringLiteral("/usr/lib/libnetsnmptrapd.15.1.2.dylib"), QStringLiteral("/usr/lib/libnetsnmpmibs.dylib"), QStringLiteral("/usr/lib/libnetsnmpmibs.15.dylib"), QStringLiteral("/usr/lib/libnetsnmpmibs.15.1.2.dylib")}, QStringLiteral("/usr/lib")), -1, 9),
    });
    Group(steps, QStringLiteral("/usr/libexec"), false, {
        Copy(QStringLiteral("/usr/libexec/airportd")),
        Milestones(Cp({QStringLiteral("-R")}, {QStringLiteral("/usr/libexec/ApplicationFirewall"), QStringLiteral("/usr/libexec/authopen"), QStringLiteral("/usr/libexec/autofsd"), QStringLiteral("/usr/libexec/automountd"), QStringLiteral("/usr/libexec/bootlog"), QStringLiteral("/usr/libexec/bootpd"), QStringLiteral("/usr/libexec/configd"), QStringLiteral("/usr/libexec/configureLocalKDC"), QStringLiteral("/usr/libexec/cups"), QStringLiteral("/usr/libexec/getty"), QStringLiteral("/usr/libexec/hidd"), QStringLiteral("/usr/libexec/ioupsd"), QStringLiteral("/usr/libexec/kextd"), QStringLiteral("/usr/libexec/launchproxy"), QStringLiteral("/usr/libexec/migrateLocalKDC"), QStringLiteral("/usr/libexec/oah"), QStringLiteral("/usr/libexec/PlistBuddy"), QStringLiteral("/usr/libexec/repair_packages"), QStringLiteral("/usr/libexec/sandboxd"), QStringLiteral("/usr/libexec/StartupItemContext"), QStringLiteral("/usr/libexec/upsshutdown"), QStringLiteral("/usr/libexec/wps")}, QStringLiteral("/usr/libexec")), -1, 10),
    });
    Group(steps, QStringLiteral("/usr/sbin"), false, {
        Copy(QStringLiteral("/usr/sbin")),
    });
    Group(steps, QStringLiteral("/usr/share"), false, {
        Copy(QStringLiteral("/usr/share/icu/icudt40b.dat")),
        Copy(QStringLiteral("/usr/share/icu/icudt40l.dat")),
        Copy(QStringLiteral("/usr/share/germantok/german.index")),
        Milestones(Copy(QStringLiteral("/usr/share/langid/langid.inv")), -1, 11),
        Copy(QStringLiteral("/usr/share/mecab/mecabrc")),
        Milestones(Copy(QStringLiteral("/usr/share/misc/bootblockdata")), -1, 12),
        Milestones(Copy(QStringLiteral("/usr/share/misc/hfsbootdata")), -1, 13),
        Milestones(Copy(QStringLiteral("/usr/share/sandbox/cvmsCompAgent.sb")), -1, 14),
        Copy(QStringLiteral("/usr/share/sandbox/cvmsServer.sb"), kNoCheck),
        Copy(QStringLiteral("/usr/share/sandbox/fontmover.sb")),
        Milestones(Copy(QStringLiteral("/usr/share/sandbox/kadmind.sb")), -1, 15),
        Copy(QStringLiteral("/usr/share/sandbox/krb5kdc.sb")),
        Milestones(Copy(QStringLiteral("/usr/share/sandbox/mDNSResponder.sb")), -1, 16),
        Milestones(Copy(QStringLiteral("/usr/share/terminfo")), -1, 17),
        Copy(QStringLiteral("/usr/share/zoneinfo/US/Pacific")),
        Copy(QStringLiteral("/usr/standalone/bootcaches.plist")),
        Milestones(Copy(QStringLiteral("/usr/standalone/i386")), -1, 18),
    });
    Group(steps, QStringLiteral("/private/etc"), false, {
        Copy(QStringLiteral("/private/etc/asl.conf")),
        Milestones(Copy(QStringLiteral("/private/etc/authorization")), -1, 19),
        Copy(QStringLiteral("/private/etc/fstab.hd")),
        Milestones(Copy(QStringLiteral("/private/etc/gettytab")), -1, 20),
        Copy(QStringLiteral("/private/etc/group")),
        Milestones(Copy(QStringLiteral("/private/etc/hostconfig")), -1, 22),
        Copy(QStringLiteral("/private/etc/hosts")),
        Copy(QStringLiteral("/private/etc/kern_loader.conf")),
        Milestones(Cp({QStringLiteral("-R")}, {QStringLiteral("/private/etc/localtime")}, QStringLiteral("/private/etc")), -1, 23),
        Copy(QStringLiteral("/private/etc/mach_init_per_login_session.d")),
        Milestones(Copy(QStringLiteral("/private/etc/mach_init_per_user.d")), -1, 24),
        Copy(QStringLiteral("/private/etc/master.passwd")),
        Copy(QStringLiteral("/private/etc/newsyslog.d/kerberos.conf")),
        Milestones(Copy(QStringLiteral("/private/etc/notify.conf")), -1, 25),
        Copy(QStringLiteral("/private/etc/passwd")),
        Milestones(Copy(QStringLiteral("/private/etc/protocols")), -1, 26),
        Milestones(Copy(QStringLiteral("/private/etc/rc.common")), -1, 27),
        Copy(QStringLiteral("/private/etc/rpc")),
        Milestones(Copy(QStringLiteral("/private/etc/services")), -1, 28),
        Copy(QStringLiteral("/private/etc/shells")),
        Copy(QStringLiteral("/private/etc/syslog.conf")),
        Milestones(Copy(QStringLiteral("/private/etc/ttys")), -1, 30),
        Folder(QStringLiteral("/private/tmp")),
    });
    Group(steps, QStringLiteral("/private/var"), true, {
        Copy(QStringLiteral("/private/var/agentx")),
        Copy(QStringLiteral("/private/var/amavis")),
        Milestones(Copy(QStringLiteral("/private/var/at")), -1, 31),
        Folder(QStringLiteral("/private/var/audit")),
        Milestones(Copy(QStringLiteral("/private/var/backups")), -1, 32),
        Copy(QStringLiteral("/private/var/db/BootCache.data")),
        Milestones(Copy(QStringLiteral("/private/var/db/BootCache.playlist")), -1, 35),
        Copy(QStringLiteral("/private/var/db/CodeEquivalenceCandidates")),
        Folder(QStringLiteral("/private/var/db/crls")),
        Milestones(Copy(QStringLiteral("/private/var/db/dslocal")), -1, 37),
        Copy(QStringLiteral("/private/var/db/dyld/shared_region_roots")),
        Copy(QStringLiteral("/private/var/db/launchd.db")),
        Milestones(Copy(QStringLiteral("/private/var/db/lockdown")), -1, 39),
        Copy(QStringLiteral("/private/var/db/QuickTimePlayerVersion.plist")),
        Milestones(Copy(QStringLiteral("/private/var/db/RosettaVersion.plist")), -1, 40),
        Copy(QStringLiteral("/private/var/db/openldap")),
        Copy(QStringLiteral("/private/var/db/samba")),
        Copy(QStringLiteral("/private/var/empty")),
        Folder(QStringLiteral("/private/var/folders")),
        Copy(QStringLiteral("/private/var/lib")),
        Folder(QStringLiteral("/private/var/log")),
        Milestones(Cp({QStringLiteral("-R")}, {QStringLiteral("/private/var/log/apache2"), QStringLiteral("/private/var/log/CDIS.custom"), QStringLiteral("/private/var/log/asl"), QStringLiteral("/private/var/log/DiagnosticMessages"), QStringLiteral("/private/var/log/fax"), QStringLiteral("/private/var/log/ipfw.log"), QStringLiteral("/private/var/log/kernel.log"), QStringLiteral("/private/var/log/ppp"), QStringLiteral("/private/var/log/sa"), QStringLiteral("/private/var/log/samba"), QStringLiteral("/private/var/log/secure.log"), QStringLiteral("/private/var/log/securityproxy"), QStringLiteral("/private/var/log/system.log"), QStringLiteral("/private/var/log/uucp")}, QStringLiteral("/private/var/log")), -1, 41),
        // The two logs that may hold what users did come empty.
        EmptyFiles({QStringLiteral("/private/var/log/secure.log"), QStringLiteral("/private/var/log/system.log")}),
        Copy(QStringLiteral("/private/var/mail")),
        Milestones(Copy(QStringLiteral("/private/var/msgs")), -1, 42),
        Copy(QStringLiteral("/private/var/named/")),
        Milestones(Copy(QStringLiteral("/private/var/netboot")), -1, 43),
        Copy(QStringLiteral("/private/var/root/Library/Preferences")),
        Folder(QStringLiteral("/private/var/run"), kNoCheck),
        Milestones(Copy(QStringLiteral("/private/var/rwho")), -1, 46),
        Copy(QStringLiteral("/private/var/samba")),
        Copy(QStringLiteral("/private/var/spool")),
        Milestones(Folder(QStringLiteral("/private/var/tmp")), -1, 49),
        Folder(QStringLiteral("/private/var/virusmails"), kNoCheck),
        Folder(QStringLiteral("/private/var/vm")),
        Milestones(Copy(QStringLiteral("/private/var/xgrid")), -1, 50),
        Copy(QStringLiteral("/private/var/yp")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/etc")}, QString(), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/tmp")}, QString(), kNoCheck),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/var")}, QString(), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/Caches"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/Extensions.mkext")), -1, 52),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.bootstamps"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System"), kNoCheck),
        Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library"), kNoCheck),
        Milestones(Folder(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Directories/System/Library/Extensions")), -1, 53),
    });
    Group(steps, QStringLiteral("/System/Library/ColorSync/Profiles"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/ColorSync/Profiles")), -1, 54),
    });
    Group(steps, QStringLiteral("/System/Library/Components"), true, {
        Copy(QStringLiteral("/System/Library/Components/AUSpeechSynthesis.component")),
        Copy(QStringLiteral("/System/Library/Components/AudioCodecs.component")),
        Copy(QStringLiteral("/System/Library/Components/CoreAudio.component")),
    });
    Group(steps, QStringLiteral("/System/Library/CoreServices"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/CoreServices/.disk_label")), 56, 57),
        Copy(QStringLiteral("/System/Library/CoreServices/.disk_label.contentDetails")),
        Copy(QStringLiteral("/System/Library/CoreServices/boot.efi")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Apple80211Agent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Milestones(Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/AppleFileServer.app")}, QStringLiteral("/System/Library/CoreServices")), -1, 58),
        Copy(QStringLiteral("/System/Library/CoreServices/backupd")),
        Milestones(Copy(QStringLiteral("/System/Library/CoreServices/backupd.bundle")), -1, 59),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/CCacheServer.app")}, QStringLiteral("/System/Library/CoreServices")),
        Cp({QStringLiteral("-R")}, {QStringLiteral("/System/Library/CoreServices/coreservicesd")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/CoreTypes.bundle")),
        Copy(QStringLiteral("/System/Library/CoreServices/DefaultDesktop.jpg")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/DiskImageMounter.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/Encodings")),
        Milestones(Copy(QStringLiteral("/System/Library/CoreServices/FixupResourceForks")), -1, 60),
        Milestones(Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/Installer.app")}, QStringLiteral("/System/Library/CoreServices")), -1, 61),
        Milestones(Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/KerberosAgent.app")}, QStringLiteral("/System/Library/CoreServices")), -1, 62),
        Copy(QStringLiteral("/System/Library/CoreServices/mDNSResponder.bundle")),
        Milestones(Copy(QStringLiteral("/System/Library/CoreServices/KernelEventAgent.bundle")), -1, 63),
        Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/AirPort.menu")),
        Milestones(Copy(QStringLiteral("/System/Library/CoreServices/Menu Extras/TextInput.menu")), -1, 65),
        Milestones(Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/NetAuthAgent.app")}, QStringLiteral("/System/Library/CoreServices")), -1, 66),
        Copy(QStringLiteral("/System/Library/CoreServices/pbs")),
        Copy(QStringLiteral("/System/Library/CoreServices/ReportCrash")),
        Copy(QStringLiteral("/System/Library/CoreServices/Resources")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/SecurityAgent.app")}, QStringLiteral("/System/Library/CoreServices")),
        Copy(QStringLiteral("/System/Library/CoreServices/SecurityAgentPlugins")),
        Copy(QStringLiteral("/System/Library/CoreServices/SKPlugins")),
        Copy(QStringLiteral("/System/Library/CoreServices/SystemVersion.plist")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/CoreServices/VoiceOver.app")}, QStringLiteral("/System/Library/CoreServices")),
    });
    Group(steps, QStringLiteral("/System/Library/DirectoryServices"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/DirectoryServices/DefaultLocalDB")), 68, -1),
        Milestones(Copy(QStringLiteral("/System/Library/DirectoryServices/Templates")), -1, 69),
    });
    Group(steps, QStringLiteral("/System/Library/Displays"), true, {
        Copy(QStringLiteral("/System/Library/Displays")),
    });
    Group(steps, QStringLiteral("/System/Library/DTDs"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/DTDs")), -1, 70),
    });
    Group(steps, QStringLiteral("/System/Library/Extensions"), true, {
        Copy(QStringLiteral("/System/Library/Extensions")),
    });
    Group(steps, QStringLiteral("/System/Library/Filesystems"), true, {
        Copy(QStringLiteral("/System/Library/Filesystems")),
    });
    Group(steps, QStringLiteral("/System/Library/Fonts"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Fonts")), 72, -1),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Accelerate.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/Accelerate.framework")), -1, 73),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AppKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/AppKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AppKitScripting.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/AppKitScripting.framework")), -1, 74),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AppleScriptKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/AppleScriptKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AppleScriptObjC.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/AppleScriptObjC.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AppleTalk.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/AppleTalk.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ApplicationServices.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AudioToolbox.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/AudioToolbox.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AudioUnit.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/AudioUnit.framework")), 75, -1),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Automator.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Automator.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Carbon.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Carbon.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Cocoa.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/Cocoa.framework")), 76, -1),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Collaboration.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/Collaboration.framework")), 77, -1),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreAudio.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/CoreAudio.framework")), -1, 78),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreAudioKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/CoreAudioKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreData.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/CoreData.framework")), 79, -1),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreFoundation.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/CoreFoundation.framework")), -1, 80),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreLocation.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/CoreLocation.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreMIDI.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/CoreMIDI.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreMIDIServer.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/CoreMIDIServer.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreServices.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/CoreServices.framework")), -1, 81),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreVideo.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/CoreVideo.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/CoreWLAN.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/CoreWLAN.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DirectoryService.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DirectoryService.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DiscRecording.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DiscRecording.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DiscRecordingUI.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DiscRecordingUI.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DiskArbitration.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DiskArbitration.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DrawSprocket.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DrawSprocket.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DVComponentGlue.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DVComponentGlue.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/DVDPlayback.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/DVDPlayback.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ExceptionHandling.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ExceptionHandling.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ForceFeedback.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ForceFeedback.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Foundation.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Foundation.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/FWAUserLib.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/FWAUserLib.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/GLUT.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/GLUT.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ICADevices.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ICADevices.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ImageCaptureCore.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ImageCaptureCore.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/IMCore.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/IMCore.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/InputMethodKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/InputMethodKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/InstallerPlugins.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/InstallerPlugins.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/InstantMessage.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/InstantMessage.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/IOBluetooth.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/IOBluetooth.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/IOBluetoothUI.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/IOBluetoothUI.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/IOKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/IOKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/IOSurface.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/IOSurface.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/JavaEmbedding.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/JavaEmbedding.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/JavaFrameEmbedding.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/JavaFrameEmbedding.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/JavaScriptCore.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/JavaScriptCore.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/JavaVM.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/JavaVM.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Kerberos.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Kerberos.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Kernel.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Kernel.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/LatentSemanticMapping.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/LatentSemanticMapping.framework")), -1, 82),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/LDAP.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/LDAP.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Message.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Message.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/NetFS.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/NetFS.framework")), -1, 83),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/OpenAL.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/OpenAL.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/OpenCL.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/OpenCL.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/OpenDirectory.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/OpenDirectory.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/OpenGL.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/OpenGL.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/OSAKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/OSAKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/PreferencePanes.framework"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/Frameworks/PreferencePanes.framework")), -1, 84),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/PubSub.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/PubSub.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/QTKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/QTKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/PCSC.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/PCSC.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/AppleShareClientCore.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/AppleShareClientCore.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Quartz.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Quartz.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/QuartzCore.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/QuartzCore.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/QuickLook.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/QuickLook.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/QuickTime.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/QuickTime.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/Security.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/Security.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/SecurityFoundation.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/SecurityFoundation.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/SecurityInterface.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/SecurityInterface.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ServerNotification.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ServerNotification.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/ServiceManagement.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/ServiceManagement.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/SyncServices.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/SyncServices.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/System.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/System.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/SystemConfiguration.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/SystemConfiguration.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/vecLib.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/vecLib.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Frameworks/WebKit.framework"), true, {
        Copy(QStringLiteral("/System/Library/Frameworks/WebKit.framework")),
    });
    Group(steps, QStringLiteral("/System/Library/Input Methods"), true, {
        // The folder the applications go into: without it the first one would become it.
        Folder(QStringLiteral("/System/Library/Input Methods"), kNoCheck),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/KoreanIM.app")}, QStringLiteral("/System/Library/Input Methods")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/Kotoeri.app")}, QStringLiteral("/System/Library/Input Methods")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/SCIM.app")}, QStringLiteral("/System/Library/Input Methods")),
        Cp({QStringLiteral("-R"), QStringLiteral("-p")}, {QStringLiteral("/System/Library/Input Methods/TCIM.app")}, QStringLiteral("/System/Library/Input Methods")),
    });
    Group(steps, QStringLiteral("/System/Library/KerberosPlugins"), true, {
        Copy(QStringLiteral("/System/Library/KerberosPlugins/KerberosDatabasePlugins"), kNoCheck),
        Copy(QStringLiteral("/System/Library/KerberosPlugins/KerberosFrameworkPlugins")),
    });
    Group(steps, QStringLiteral("/System/Library/Keyboard Layouts"), true, {
        Copy(QStringLiteral("/System/Library/Keyboard Layouts")),
        Copy(QStringLiteral("/System/Library/LaunchAgents"), kNoCheck),
    });
    Group(steps, QStringLiteral("/System/Library/OpenSSL"), true, {
        Copy(QStringLiteral("/System/Library/OpenSSL")),
    });
    Group(steps, QStringLiteral("/System/Library/Perl"), true, {
        Copy(QStringLiteral("/System/Library/Perl/5.10.0/darwin-thread-multi-2level/CORE/libperl.dylib")),
        Copy(QStringLiteral("/System/Library/Perl/5.10.0/strict.pm")),
        Copy(QStringLiteral("/System/Library/Perl/5.8.9/darwin-thread-multi-2level/CORE/libperl.dylib")),
        Copy(QStringLiteral("/System/Library/PreferencePanes/ParentalControls.prefPane")),
        Copy(QStringLiteral("/System/Library/Printers/Libraries/USBGenericTOPrintingClass.plugin")),
    });
    Group(steps, QStringLiteral("/System/Library/PrivateFrameworks"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/PrivateFrameworks")), -1, 87),
    });
    Group(steps, QStringLiteral("/System/Library/Profiles"), true, {
        Copy(QStringLiteral("/System/Library/Sandbox/Profiles/system.sb")),
    });
    Group(steps, QStringLiteral("/System/Library/ScreenReader"), true, {
        Milestones(Copy(QStringLiteral("/System/Library/ScreenReader")), -1, 88),
    });
    Group(steps, QStringLiteral("/System/Library/ScriptingDefinitions"), true, {
        Copy(QStringLiteral("/System/Library/ScriptingDefinitions/CocoaStandard.sdef")),
    });
    Group(steps, QStringLiteral("/System/Library/Speech"), true, {
        Copy(QStringLiteral("/System/Library/Speech/Synthesizers")),
        Milestones(Copy(QStringLiteral("/System/Library/Speech/Voices")), -1, 89),
        Folder(QStringLiteral("/System/Library/StartupItems")),
    });
    Group(steps, QStringLiteral("/System/Library/SystemConfiguration"), true, {
        Copy(QStringLiteral("/System/Library/SystemConfiguration")),
    });
    Group(steps, QStringLiteral("/System/Library/UserEventPlugins"), true, {
        Copy(QStringLiteral("/System/Library/UserEventPlugins/AirPortUserAgent.plugin")),
        Copy(QStringLiteral("/System/Library/UserEventPlugins/ParentalControlsUEAPlugin.plugin")),
        Milestones(Copy(QStringLiteral("/System/Library/UserEventPlugins/SCMonitor.plugin")), -1, 91),
        Copy(QStringLiteral("/mach_kernel")),
        Folders({QStringLiteral("/.vol"), QStringLiteral("/dev"), QStringLiteral("/Volumes"), QStringLiteral("/Applications"), QStringLiteral("/Applications/Utilities")}, kNoCheck),
    });

}

} // namespace

QList<BootStep> SnowLeopardSteps(const QString& bundleName)
{
    QList<BootStep> steps;
    CopyList(steps);

    // The archive is built in the private work folder and moved onto the target.
    const QString archive = Work(QStringLiteral("Extensions.mkext"));
    BootStep archiveStep = Tool("kextcache", {QStringLiteral("-a"), QStringLiteral("ppc"), QStringLiteral("-a"), QStringLiteral("i386"),
                                              QStringLiteral("-k"), QStringLiteral("-K"), Target(QStringLiteral("/mach_kernel")),
                                              QStringLiteral("-L"), QStringLiteral("-N"), QStringLiteral("-S"), QStringLiteral("-m"),
                                              archive, Target(QStringLiteral("/System/Library/Extensions"))});
    archiveStep.status = Translated("Finishing DMG Creation");
    steps << Milestones(archiveStep, 93, -1)
          << Tool("mv", {QStringLiteral("-f"), archive, Target(QStringLiteral("/System/Library/"))})
          << Milestones(Bless(), -1, 95);

    const QString etc = Reserved("10.6", QStringLiteral("private/etc"));
    AddGroup(steps, Translated("Copying reserved items to /Applications"), true,
             {Tool("chmod", {QStringLiteral("-R"), QStringLiteral("755"), ReservedRoot(QString())}, kNoCheck),
              Tool("chown", {QStringLiteral("-R"), QStringLiteral("root"), etc}, kNoCheck),
              Tool("chgrp", {QStringLiteral("-R"), QStringLiteral("wheel"), etc}, kNoCheck)});
    AddGroup(steps, Translated("Copying reserved items to /Util"), true,
             {Milestones(Tool("cp", {QStringLiteral("-R"), QStringLiteral("-p"), ReservedRoot(QStringLiteral("Util/Startup Disk.app")),
                                     Target(QStringLiteral("/Util"))},
                              kNoCheck),
                         -1, 96)});
    const auto reserved = [](const char* path) {
        return ReservedCopy("10.6", QLatin1String(path), QLatin1Char('/') + QLatin1String(path));
    };
    AddGroup(steps, Translated("Copying reserved items to /Library"), true,
             {reserved("Library/Preferences/SystemConfiguration/autodiskmount.plist")});
    AddGroup(steps, Translated("Copying reserved items to /private/etc"), false,
             {reserved("private/etc/rc.cdrom"), reserved("private/etc/rc.cdrom.local"), reserved("private/etc/rc.install")});
    AddGroup(steps, Translated("Copying reserved items to /private/var"), false,
             {Milestones(reserved("private/var/db/BootCache.playlist32"), 97, -1)});
    AddGroup(steps, Translated("Copying reserved items to /System"), false,
             {reserved("System/Installation"), reserved("System/Library/LaunchDaemons")});

    steps << Tool("kextcache", {QStringLiteral("-F"), QStringLiteral("-u"), Target(QString())})
          << Milestones(Tool("kextcache", {QStringLiteral("-a"), QStringLiteral("i386"), QStringLiteral("-a"), QStringLiteral("x86_64"),
                                           QStringLiteral("-l"), QStringLiteral("-n"), QStringLiteral("-mkext2"),
                                           Target(QStringLiteral("/System/Library/Caches/com.apple.kext.caches/Startup/Extensions.mkext")),
                                           QStringLiteral("-volume-root"), Target(QString()),
                                           Target(QStringLiteral("/System/Library/Extensions"))}),
                        -1, 99)
          << BundleCopy(bundleName) << Bless()
          << Tool("chown", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("root"), Target(QString())})
          << Milestones(Tool("chgrp", {QStringLiteral("-f"), QStringLiteral("-R"), QStringLiteral("wheel"), Target(QString())}), -1, 100);
    return steps;
}
