# Build settings the app reads at start. Defaults are placeholders: real endpoints and
# client identifiers are passed at configure time and never committed.
set(API_BASE_URL "https://api.ravolin.invalid" CACHE STRING "Base URL of the backend's REST API")
set(IDENTITY_API_KEY "" CACHE STRING "API key of the identity service project")
set(IDENTITY_ENDPOINT_BASE "https://identitytoolkit.googleapis.com" CACHE STRING "Base URL of the identity REST service")
set(SECURE_TOKEN_ENDPOINT_BASE "https://securetoken.googleapis.com" CACHE STRING "Base URL of the identity token-refresh service")
set(GOOGLE_CLIENT_ID "" CACHE STRING "Google OAuth client identifier (desktop)")
set(GOOGLE_CLIENT_SECRET "" CACHE STRING "Google OAuth client secret (desktop)")
set(GOOGLE_AUTH_ENDPOINT "" CACHE STRING "Google OAuth authorisation endpoint")
set(GOOGLE_TOKEN_ENDPOINT "" CACHE STRING "Google OAuth token endpoint")
set(APPLE_SERVICE_ID "" CACHE STRING "Apple sign-in service identifier")
set(APPLE_REDIRECT_URL "" CACHE STRING "Apple sign-in form-post redirect page")
set(APPLE_AUTH_ENDPOINT "" CACHE STRING "Apple authorisation endpoint")
set(SUPPORT_EMAIL "support@ravolin.invalid" CACHE STRING "Support address shown in account notices")
set(WEB_BASE_URL "https://ravolin.invalid" CACHE STRING "The product's web host, where the legal pages live")

string(TOUPPER "${CMAKE_BUILD_TYPE}" _ravolin_build_type)
if(_ravolin_build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
  set(RAVOLIN_RELEASE_BUILD 1)
  if(NOT API_BASE_URL MATCHES "^https://")
    message(FATAL_ERROR "Release builds need an https:// API_BASE_URL, got ${API_BASE_URL}")
  endif()
  # The other endpoints may be left empty (their flow is then off), never plain http.
  foreach(endpoint IN ITEMS IDENTITY_ENDPOINT_BASE SECURE_TOKEN_ENDPOINT_BASE GOOGLE_AUTH_ENDPOINT GOOGLE_TOKEN_ENDPOINT
                            APPLE_AUTH_ENDPOINT APPLE_REDIRECT_URL WEB_BASE_URL)
    if(NOT "${${endpoint}}" STREQUAL "" AND NOT "${${endpoint}}" MATCHES "^https://")
      message(FATAL_ERROR "Release builds need an https:// ${endpoint}, got ${${endpoint}}")
    endif()
  endforeach()
else()
  set(RAVOLIN_RELEASE_BUILD 0)
endif()

configure_file(${CMAKE_SOURCE_DIR}/cmake/build_settings.h.in ${CMAKE_BINARY_DIR}/generated/build_settings.h @ONLY)
