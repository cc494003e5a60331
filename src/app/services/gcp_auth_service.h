#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"
#include "models/cloud_account.h"

class GoogleSignIn;

// A Google Cloud look-up that went wrong in this service's own steps; shown as "Exception: " and the message.
class GcpAuthError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GcpAuthOptions {
    // The Google Cloud Resource Manager API's origin.
    QString resourceManagerOrigin = QString::fromUtf8(BuildSettings::gcpResourceManagerUrl);
};

// Signs in with Google (the process's one Google sign-in, asking for "email" and Cloud Platform read-only)
// and lists the account's active projects. The access token lives only inside one run; nothing is printed.
class GcpAuthService final {
public:
    using Options = GcpAuthOptions;
    GcpAuthService() = delete;

    // "email" and the Cloud Platform read-only scope.
    static QStringList scopes();

    // The account's active projects, in reply order. Fails on every problem: GcpAuthError for a cancelled
    // sign-in ("Sign in cancelled"), no access token or a refused list; the sign-in's or the client's own
    // error otherwise.
    static QCoro::Task<QList<GcpProject>> signInAndGetProjects(GoogleSignIn* googleSignIn, Options options = {});

    // One page of the projects whose lifecycle state is ACTIVE.
    static QCoro::Task<QList<GcpProject>> _fetchProjects(QString accessToken, Options options);
};
