#pragma once

#include <QStringList>

// Listings as gpg1 1.4.23 prints them under de_DE.UTF-8 (Debian's
// gnupg1-l10n), both channels merged as the key window reads them: the
// trust database check reports after the listing.
inline const QStringList GermanSecretListing{
    QStringLiteral("/home/praxis/.config/gnupg/secring.gpg"),
    QStringLiteral("----------------------"),
    QStringLiteral("sec   1024R/EC6064D0 2026-12-12 [verfällt: 2028-12-11]"),
    QStringLiteral("uid                  Dr. Müller Übung <mueller@praxis.test>"),
    QStringLiteral("ssb   1024R/7B6730A2 2026-12-12"),
    QString(),
    QStringLiteral("gpg: \"Trust-DB\" wird überprüft"),
    QStringLiteral("gpg: 3 marginal-needed, 1 complete-needed, PGP Vertrauensmodell"),
    QStringLiteral("gpg: Tiefe: 0  gültig:   1  unterschrieben:   0  Vertrauen: 0-, 0q, 0n, 0m, "
                   "0f, 1u"),
    QStringLiteral("gpg: nächste \"Trust-DB\"-Pflichtüberprüfung am 2028-12-11"),
};
inline const QStringList GermanPublicListing{
    QStringLiteral("/home/praxis/.config/gnupg/pubring.gpg"),
    QStringLiteral("----------------------"),
    QStringLiteral("pub   1024R/EC6064D0 2026-12-12 [verfällt: 2028-12-11]"),
    QStringLiteral("uid                  Dr. Müller Übung <mueller@praxis.test>"),
    QStringLiteral("sub   1024R/7B6730A2 2026-12-12 [verfällt: 2028-12-11]"),
    QString(),
};
