# Build settings. Web addresses default to the reserved .invalid domain so that no build
# talks to anyone's real site unless it is configured to.
option(QUILLMATTE_BUILD_TESTS "Build the test suite" ON)
option(QUILLMATTE_BUILD_BENCH "Build the benchmarks" ON)
option(QUILLMATTE_FUZZ "Build the fuzz targets (clang's libFuzzer; use with QUILLMATTE_SANITIZE=address-undefined)" OFF)
set(QUILLMATTE_SANITIZE "" CACHE STRING "Sanitizers: empty, address-undefined or thread")
set_property(CACHE QUILLMATTE_SANITIZE PROPERTY STRINGS "" address-undefined thread)

set(QUILLMATTE_VENDOR_SITE "http://www.kestrelfx.invalid" CACHE STRING
    "Maker's web site (About text; base of the product and more-plug-ins pages)")
set(QUILLMATTE_UPDATE_BASE "${QUILLMATTE_VENDOR_SITE}" CACHE STRING
    "Base address (scheme://host[:port]) of the update query; QUILLMATTE_UPDATE_BASE in the environment overrides it")
set(QUILLMATTE_PRODUCT_PAGE "${QUILLMATTE_VENDOR_SITE}/quillmatte" CACHE STRING "Product page opened by the update prompt")
set(QUILLMATTE_MORE_PLUGINS_PAGE "${QUILLMATTE_VENDOR_SITE}/apps" CACHE STRING "The maker's page of further plug-ins")
set(QUILLMATTE_BUNDLE_ID "com.adobe.AfterEffects.Quillmatte" CACHE STRING "Bundle identifier of the plug-in")

# Where setup.sh leaves the converted networks (outside the source tree): scripts/models.sh's
# QUILLMATTE_MODEL_CACHE when it is set.
if(DEFINED ENV{QUILLMATTE_MODEL_CACHE})
  set(model_cache "$ENV{QUILLMATTE_MODEL_CACHE}")
else()
  set(model_cache "$ENV{HOME}/.cache/quillmatte")
endif()
set(QUILLMATTE_MODEL_CACHE "${model_cache}" CACHE PATH "Fetched and converted networks")
