// A failed assertion must end scilab-cli -nwni -quit -f with a non-zero
// status, or the other scripts would pass whatever they find.
assert_checkequal(1 + 1, 3);
