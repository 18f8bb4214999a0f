# The two commands of the README. Each sets up the machine (packages, configure, build):
# run only what building and running the IDE needs, test the tests' tools as well.
.PHONY: run test build deb

build:
	bash scripts/setup out

run:
	bash scripts/setup --run out
	./out/bin/quill

test: build
	ctest --test-dir out --output-on-failure -j "$$(nproc)"

# The Debian package out/quill_<version>_amd64.deb, checked by lintian (whose leftover
# temporary file goes with its own folder).
deb:
	bash scripts/setup --deb out
	cmake --build out --target deb
	tmp=$$(mktemp -d) && TMPDIR=$$tmp lintian --fail-on error out/quill_*_amd64.deb; \
	  status=$$?; rm -rf "$$tmp"; exit $$status
