# The sums tmreport --by month,name gives, as a user would write them: the
# log split at its double quotes, so commas inside texts do no harm; ends at
# the first end-of-file mark.
BEGIN { RS = "\r\n"; FS = "\"" }
index($0, "\032") { exit }
{
  key = substr($2, 7, 4) "-" substr($2, 1, 2) " " $6
  split($11, n, ",")
  records[key]++
  business[key] += n[2]
  nonbusiness[key] += n[3]
}
END {
  for (key in records)
    printf "%s %d %.2f %.2f\n", key, records[key], business[key], nonbusiness[key]
}
