# The project's front door. `make run` sets everything up and runs the main job;
# `make test` sets everything up and runs the whole test suite; `make package` builds the
# Debian package.
BUILD         ?= build
BUILD_ASAN    ?= build-asan
BUILD_TSAN    ?= build-tsan
BUILD_FUZZ    ?= build-fuzz
BUILD_PACKAGE ?= build-package
FUZZ_SECONDS  ?= 20
# A plain release tree with what is installed and nothing else.
PACKAGE_CMAKE  = -DCMAKE_BUILD_TYPE=Release -DQUILLMATTE_BUILD_TESTS=OFF -DQUILLMATTE_BUILD_BENCH=OFF

.PHONY: run build test package bench clean

# What `make run` uses: the program, the bundle it loads and the frei0r module.
build:
	QUILLMATTE_TARGET="quillmatte quillmatte_frei0r" scripts/setup.sh $(BUILD)

run: build
	scripts/demo_clip.sh $(BUILD)/demo/clip.mp4
	$(BUILD)/quillmatte render $(BUILD)/demo/clip.mp4 -o $(BUILD)/demo/keyed.mov \
	  --preview $(BUILD)/demo/preview.png --threads 2 --log $(BUILD)/demo/plugin.log
	$(BUILD)/quillmatte render $(BUILD)/demo/clip.mp4 -o $(BUILD)/demo/finished.png --frames 0 \
	  --background blur:24 --clean-edges --preview $(BUILD)/demo/finished_preview.png
	@echo "keyed clip: $(BUILD)/demo/keyed.mov  preview (frame | matte | keyed): $(BUILD)/demo/preview.png"
	@echo "finished shot (frame | matte | over the street blurred): $(BUILD)/demo/finished_preview.png"

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer, then the concurrency
# tests under ThreadSanitizer, then each fuzz target for FUZZ_SECONDS, then the Debian package
# built from a release tree, installed into a temporary root and run from there, the frei0r
# module run by FFmpeg and melt (which cannot load a sanitizer-instrumented module), and the render
# farm test (a Slurm cluster on this machine), both with the same release tree.
test:
	scripts/setup.sh $(BUILD_ASAN) -DQUILLMATTE_SANITIZE=address-undefined -DQUILLMATTE_BUILD_BENCH=OFF
	ctest --test-dir $(BUILD_ASAN) --output-on-failure -j 2 -LE 'farm|frei0r'
	QUILLMATTE_TARGET=qm_tsan_tests scripts/setup.sh $(BUILD_TSAN) -DQUILLMATTE_SANITIZE=thread -DQUILLMATTE_BUILD_BENCH=OFF
	ctest --test-dir $(BUILD_TSAN) --output-on-failure -j 2 -L tsan
	scripts/fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)
	scripts/setup.sh $(BUILD_PACKAGE) $(PACKAGE_CMAKE)
	ctest --test-dir $(BUILD_PACKAGE) --output-on-failure -L 'package|frei0r|farm'

package:
	scripts/setup.sh $(BUILD_PACKAGE) $(PACKAGE_CMAKE)
	cmake --build $(BUILD_PACKAGE) --target package
	@ls $(BUILD_PACKAGE)/quillmatte_*.deb

bench:
	QUILLMATTE_TARGET=qm_benchmarks scripts/setup.sh $(BUILD)
	scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_TSAN) $(BUILD_FUZZ) $(BUILD_PACKAGE)
