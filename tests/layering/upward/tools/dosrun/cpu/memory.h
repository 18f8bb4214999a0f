#pragma once
// The processor's memory, beside the host and so out of its reach.
