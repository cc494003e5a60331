# Build-time settings. Every outside address the application talks to is one of these;
# they are compiled into the App library through one generated header.

function(brimlet_setting name default doc)
    set(BRIMLET_${name} "${default}" CACHE STRING "${doc}")
endfunction()

brimlet_setting(BACKEND_BASE_URL "https://api.brimlet.app" "Origin of the backend service")
brimlet_setting(INSTANCE_DOMAIN "claws.brimlet.app" "Domain under which instances get their subdomains")
brimlet_setting(SUPPORT_PAGE_URL "https://brimlet.app/support" "Support page")
brimlet_setting(PRIVACY_PAGE_URL "https://brimlet.app/privacy" "Privacy policy page")
brimlet_setting(TERMS_PAGE_URL "https://brimlet.app/terms" "Terms of service page")
brimlet_setting(GOOGLE_DESKTOP_CLIENT_ID "000000000000-brimletdesktop.apps.googleusercontent.com"
                "OAuth client id of the Google desktop application")
brimlet_setting(AZURE_CLIENT_ID "00000000-0000-0000-0000-000000000000" "OAuth client id of the Microsoft application")
brimlet_setting(IP_GEOLOCATION_URL "http://ip-api.com/json/?fields=countryCode,continentCode"
                "IP-geolocation JSON service")
brimlet_setting(GOOGLE_LOGO_URL "https://www.gstatic.com/firebasejs/ui/2.0.0/images/auth/google.svg"
                "Google's \"G\" logo on its static-content host, shown on the Google sign-in button")

# Firebase project options
brimlet_setting(FIREBASE_API_KEY "brimlet-demo-api-key" "Firebase web API key")
brimlet_setting(FIREBASE_APP_ID "1:000000000000:macos:0000000000000000" "Firebase app id")
brimlet_setting(FIREBASE_MESSAGING_SENDER_ID "000000000000" "Firebase messaging sender id")
brimlet_setting(FIREBASE_PROJECT_ID "brimlet-app" "Firebase project id")
brimlet_setting(FIREBASE_AUTH_DOMAIN "brimlet-app.firebaseapp.com" "Firebase auth domain")
brimlet_setting(FIREBASE_STORAGE_BUCKET "brimlet-app.appspot.com" "Firebase storage bucket")
brimlet_setting(FIREBASE_IOS_BUNDLE_ID "app.brimlet.desktop" "Bundle id the Firebase app is registered for")
brimlet_setting(FIREBASE_AUTH_EMULATOR_HOST "" "host:port of a Firebase Auth emulator; empty for the real service")
brimlet_setting(FIREBASE_IDENTITY_TOOLKIT_URL "https://identitytoolkit.googleapis.com" "Identity Toolkit origin")
brimlet_setting(FIREBASE_SECURE_TOKEN_URL "https://securetoken.googleapis.com" "Secure Token origin")

# Google OAuth 2.0
brimlet_setting(GOOGLE_OAUTH_AUTH_URL "https://accounts.google.com" "Google OAuth 2.0 authorisation origin")
brimlet_setting(GOOGLE_OAUTH_TOKEN_URL "https://oauth2.googleapis.com" "Google OAuth 2.0 token origin")
# Where Google sends the desktop client back: the client id's dot-separated parts in reverse
# order as a URL scheme, then ":/oauth2callback". Follows the client id; not a setting of its own.
string(REPLACE "." ";" google_client_id_parts "${BRIMLET_GOOGLE_DESKTOP_CLIENT_ID}")
list(REVERSE google_client_id_parts)
list(JOIN google_client_id_parts "." google_redirect_scheme)
set(BRIMLET_GOOGLE_REDIRECT_URI "${google_redirect_scheme}:/oauth2callback")

# Hosting platforms: the host-name suffix under which each serves its applications
brimlet_setting(HOSTING_SUFFIX_RAILWAY "up.railway.app" "railway")
brimlet_setting(HOSTING_SUFFIX_FLYIO "fly.dev" "flyio")
brimlet_setting(HOSTING_SUFFIX_EXEDEV "exe.xyz" "exedev")
brimlet_setting(HOSTING_SUFFIX_RENDER "onrender.com" "render")
brimlet_setting(HOSTING_SUFFIX_NORTHFLANK "code.run" "northflank")
brimlet_setting(HOSTING_SUFFIX_VERCEL_SANDBOX "vercel.run" "vercel-sandbox")
brimlet_setting(HOSTING_SUFFIX_CLOUDFLARE_CONTAINERS "containers.dev" "cloudflare-containers")

configure_file(${CMAKE_SOURCE_DIR}/src/app/core/build_settings.h.in
               ${CMAKE_BINARY_DIR}/generated/brimlet/build_settings.h @ONLY)
