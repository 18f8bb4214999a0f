// A number in place of its name.
const unsigned kButtons[] = {32773};
