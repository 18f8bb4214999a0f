# The two commands of the README. Both set up the machine (packages, configure, build).
.PHONY: run test build deb

build:
	bash scripts/setup out

run: build
	./out/bin/quill

# The tests check the Debian package too, so they set up its tools as well.
test: export QUILL_SETUP = deb
test: build
	ctest --test-dir out --output-on-failure -j "$$(nproc)"

# The Debian package out/quill_<version>_amd64.deb, checked by lintian.
deb:
	QUILL_SETUP=deb bash scripts/setup out
	cmake --build out --target deb
	lintian --fail-on error out/quill_*_amd64.deb
